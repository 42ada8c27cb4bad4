# Nuvoton over JTAG: the commands in the terminal's transcripts, sourced by
# scripts/cli-transcripts.sh in its scratch folder (its run, images and data).
run npce-jtag-settings nuvoton-jtag settings --board JKB1
run npce-jtag-check nuvoton-jtag check --board JKB1
run npce-jtag-cable nuvoton-jtag check --cable 30
run npce-jtag-read nuvoton-jtag read npce-jtag --board JKB1
run npce-jtag-write nuvoton-jtag write image.bin --board JKB1
run npce-jtag-nothing --sim-bench nothing nuvoton-jtag check --board JKB1
