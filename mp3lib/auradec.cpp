// Exported functions of the MP3 audio library.
