# The ENE family's commands in the terminal's transcripts, sourced by
# scripts/cli-transcripts.sh in its scratch folder (its run, images and data).
ENE=(--board LA-8681P --cable 30)
run ene-settings ene settings "${ENE[@]}"
run ene-check ene check "${ENE[@]}"
run ene-read ene read ene-chip "${ENE[@]}"
run ene-read-twice ene read ene-twice "${ENE[@]}" --read-twice
run ene-verify ene verify image.bin "${ENE[@]}"
run ene-write ene write image.bin "${ENE[@]}"
run ene-write-no-backup ene write image.bin "${ENE[@]}" --no-backup
run ene-verify-after-write ene verify image.bin "${ENE[@]}"
run ene-write-empty ene write empty.bin "${ENE[@]}"
run ene-mirrored-box ene check "${ENE[@]}" --mirrored
run ene-mirrored-cable --sim-bench motherboard-mirrored-cable ene check "${ENE[@]}" --mirrored
run ene-soldered --sim-bench motherboard-soldered ene check --board LA-8681P --cable soldering
run ene-nothing --sim-bench nothing ene read x "${ENE[@]}"
run ene-loose --sim-bench motherboard-loose-contact ene read loose "${ENE[@]}" --read-twice
run external-ene-read --sim-bench external-ene-mirrored external-ene read ext-ene
run external-ene-missing external-ene check
