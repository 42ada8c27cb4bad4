# The ITE family's commands in the terminal's transcripts, sourced by
# scripts/cli-transcripts.sh in its scratch folder (its run, images and data).
ITE=(--board "Example ITE board A" --cable 30)
run ite-check ite check "${ITE[@]}"
run ite-read ite read ite-chip "${ITE[@]}"
run ite-write ite write ite.bin "${ITE[@]}"
run ite-verify ite verify ite.bin "${ITE[@]}"
run ite-8386-read --sim-bench motherboard-ite-8386 ite read ite-8386 "${ITE[@]}"
run ite-8580-write --sim-bench motherboard-ite-8580 ite write ite.bin "${ITE[@]}"
run ite-nothing --sim-bench nothing ite read x "${ITE[@]}"
run external-ite-write --sim-bench external-ite external-ite write ite.bin
run external-ite-missing external-ite check
