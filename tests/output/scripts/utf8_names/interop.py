# The log must be valid UTF-8 holding the names and the drawing as the
# terminal shows them; the exported NEXUS file must hold the names' bytes as
# they were read, for DendroPy and ape alike, which then write files of
# their own for the next session to read back.
import subprocess
import dendropy

names = [line.split()[0] for line in open("names.nex", encoding="utf-8") if line[:1] not in "#bdfm;e" and line.strip()]
log = open("run.log", "rb").read().decode("utf-8")  # strict: fails on bytes that are not UTF-8
print("log is UTF-8:", all(n in log for n in names), "\u250c" in log)

ds = dendropy.DataSet.get(path="out.nex", schema="nexus", preserve_underscores=True)
print("DendroPy reads:", [t.label for t in ds.taxon_namespaces[0]] == names)
ds.char_matrices[0].write(path="dp.nex", schema="nexus")

ape = subprocess.run(
    ["Rscript", "-e",
     'library(ape); d <- read.nexus.data("out.nex"); cat(names(d), sep = "\\n"); '
     'write.nexus.data(d, "ape.nex", format = "standard")'],
    capture_output=True, text=True, encoding="utf-8")
print("ape reads:", ape.stdout.split() == names, ape.stderr.strip())
