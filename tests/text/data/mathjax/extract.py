# Glyph origins of TeX formulas as MathJax places them (display style), in em with y up: prints
# "formula code:x:y ...". Needs node and mathjax-full 3.2.2 (npm install mathjax-full@3.2.2) beside
# tex2svg.js. Usage: python3 extract.py FORMULA...
import re, subprocess, sys, xml.etree.ElementTree as ET
formulas = sys.argv[1:]
out = subprocess.run(['node', 'tex2svg.js'] + formulas, capture_output=True, text=True, check=True).stdout.strip().split('\n')
def parse_tf(t):
    x = y = 0.0; s = 1.0
    for name, args in re.findall(r'(\w+)\(([^)]*)\)', t or ''):
        a = [float(v) for v in re.split(r'[ ,]+', args.strip()) if v]
        if name == 'translate': x += a[0] * s; y += (a[1] if len(a) > 1 else 0) * s
        elif name == 'scale': s *= a[0]
    return x, y, s
for tex, svg in zip(formulas, out):
    root = ET.fromstring(svg)
    glyphs = []
    def walk(el, x, y, s):
        dx, dy, ds = parse_tf(el.get('transform'))
        x, y, s = x + dx * s, y + dy * s, s * ds
        tag = el.tag.split('}')[1]
        if tag == 'path' and el.get('data-c'):
            glyphs.append((int(el.get('data-c'), 16), x / 1000, y / 1000))
        if tag == 'rect':
            glyphs.append((0x23F1, (x + float(el.get('x', 0)) * s) / 1000, (y + float(el.get('y', 0)) * s + float(el.get('height', 0)) * s / 2) / 1000))
        for c in el: walk(c, x, y, s)
    walk(root, 0, 0, 1)
    print(tex, ' '.join('%X:%.3f:%.3f' % g for g in glyphs))
