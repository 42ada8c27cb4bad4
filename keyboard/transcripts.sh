# The keyboard test's commands in the terminal's transcripts, sourced by
# scripts/cli-transcripts.sh in its scratch folder (its run, images and data).
run keyboard keyboard --seconds 0.3
