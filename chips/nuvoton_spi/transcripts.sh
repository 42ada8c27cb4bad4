# Nuvoton over SPI: the commands in the terminal's transcripts, sourced by
# scripts/cli-transcripts.sh in its scratch folder (its run, images and data).
run npce-spi-check nuvoton-spi check
run npce-spi-read nuvoton-spi read npce
run npce-spi-write nuvoton-spi write image.bin
run npce-spi-verify nuvoton-spi verify image.bin
run npce-spi-nothing --sim-bench nothing nuvoton-spi read x
run external-npce-read --sim-bench external-nuvoton external-nuvoton read ext-npce
run external-npce-write --sim-bench external-nuvoton external-nuvoton write image.bin
run external-npce-missing external-nuvoton check
