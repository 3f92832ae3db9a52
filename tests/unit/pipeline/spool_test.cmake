# The test stands between the spool and open(2), to refuse O_TMPFILE as some systems do.
target_link_options(${TEST_TARGET} PRIVATE -Wl,--wrap=open)
