#!/usr/bin/python3
"""Writes the samples of an alignment file as Biopython reads it.

Usage: read_with_biopython.py FILE nexus|phylip OUT

OUT gets one "name<TAB>sequence" line per sample in file order. For NEXUS the
first line is "datatype<TAB>..." (or "unreadable<TAB>reason" when Biopython
refuses the file). A FILE ending in .gz is read decompressed; the plain copy is
written next to OUT and named on a first line "file<TAB>path", so that the
caller reads the very same bytes.
"""
import gzip
import os
import sys
import warnings

warnings.simplefilter("ignore")
path, kind, out_path = sys.argv[1], sys.argv[2], sys.argv[3]
with open(out_path, "w", encoding="utf-8") as out:
    if path.endswith(".gz"):
        plain = os.path.join(os.path.dirname(out_path), os.path.basename(path)[:-3])
        with gzip.open(path, "rb") as src, open(plain, "wb") as dst:
            dst.write(src.read())
        out.write("file\t%s\n" % plain)
        path = plain
    if kind == "nexus":
        from Bio.Nexus import Nexus

        try:
            data = Nexus.Nexus(path)
        except Exception as error:  # Biopython's own refusal is part of the answer
            out.write("unreadable\t%s\n" % str(error).replace("\n", " "))
            sys.exit(0)
        out.write("datatype\t%s\n" % data.datatype)
        for name in data.taxlabels:
            if data.matrix and name in data.matrix:
                out.write("%s\t%s\n" % (name, data.matrix[name]))
    else:
        from Bio import SeqIO

        for record in SeqIO.parse(path, "phylip"):
            out.write("%s\t%s\n" % (record.id, record.seq))
