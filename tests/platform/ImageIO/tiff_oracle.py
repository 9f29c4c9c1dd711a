# Reads a TIFF file with outside readers: libtiff's tiffcp undoes the
# compression, tifffile gives the tags and the samples, the exiv2 program the
# EXIF, GPS and IPTC entries.
#   tiff_oracle.py file.tif outdir
# outdir/facts.txt: "name value" lines; outdir/samples.u16: the samples,
# little-endian, rows top first; outdir/icc.bin: the embedded profile.
import os
import subprocess
import sys

import numpy
import tifffile

path, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
facts = []

with tifffile.TiffFile(path) as tif:
    page = tif.pages[0]
    facts.append(('compression', int(page.compression)))
    facts.append(('bits', page.bitspersample))
    facts.append(('samples', page.samplesperpixel))
    facts.append(('photometric', int(page.photometric)))
    facts.append(('width', page.imagewidth))
    facts.append(('height', page.imagelength))
    extra = page.tags.get('ExtraSamples')
    facts.append(('extrasamples', extra.value if extra is not None and not isinstance(extra.value, tuple)
                  else (extra.value[0] if extra is not None else 0)))
    orientation = page.tags.get('Orientation')
    facts.append(('orientation', int(orientation.value) if orientation is not None else 0))
    icc = page.tags.get('InterColorProfile')
    with open(os.path.join(out, 'icc.bin'), 'wb') as f:
        f.write(bytes(icc.value) if icc is not None else b'')

plain = os.path.join(out, 'plain.tif')
subprocess.run(['tiffcp', '-c', 'none', path, plain], check=True)
samples = tifffile.imread(plain).astype('<u2')
samples.tofile(os.path.join(out, 'samples.u16'))

listing = subprocess.run(['exiv2', '-q', '-PEIkv', path], capture_output=True, text=True).stdout
for line in listing.splitlines():
    parts = line.split(None, 1)
    if len(parts) == 2 and not parts[0].startswith('Exif.Image.Strip'):
        facts.append((parts[0], parts[1].strip()))

with open(os.path.join(out, 'facts.txt'), 'w') as f:
    for name, value in facts:
        f.write(f'{name} {value}\n')
