# The EDID family's commands in the terminal's transcripts, sourced by
# scripts/cli-transcripts.sh in its scratch folder (its run, images and data).
run edid-check edid check
run edid-read edid read panel
run edid-write edid write edid.bin
run edid-verify edid verify edid.bin
run edid-write-too-long edid write image.bin
run edid-nothing --sim-bench nothing edid read x
