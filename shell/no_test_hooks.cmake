# Fails when the program's binary names a test hook's variable.
file(STRINGS "${PROGRAM}" found REGEX "VELTO_TEST_(AUTOMATION|TLS_CERT)")
if(found)
  message(FATAL_ERROR "${PROGRAM} reads test hooks: ${found}")
endif()
