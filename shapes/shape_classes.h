#pragma once
// Makes the drawing objects and fills known to the class factory by their class codes.
// Called once at start-up (and by tests) before titles are read.
void RegisterShapeClasses();
