# The firmware update's commands in the terminal's transcripts, sourced by
# scripts/cli-transcripts.sh in its scratch folder (its run, images and data).
run firmware-update --sim-firmware M328_EPM240_v19 edid check
