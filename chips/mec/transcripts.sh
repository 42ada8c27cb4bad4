# The MEC family's commands in the terminal's transcripts, sourced by
# scripts/cli-transcripts.sh in its scratch folder (its run, images and data).
run mec-check mec check --mec-chip A256
run mec-read mec read mec-chip --mec-chip A256
run mec-read-info mec read mec-info --mec-chip A256 --mec-region flash+info
run mec-write mec write image.bin --mec-chip A256
run mec-unknown-chip mec check --mec-chip NOSUCH
run mec-nothing --sim-bench nothing mec check --mec-chip A256
