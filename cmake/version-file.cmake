# Writes the build's version text, as "/etc/kt9-version" of the unit holds
# it: the display version, a "|" and the source revision, on one line.
# Run at every build (cmake -DOUT=... -DVERSION=... -DSOURCE_DIR=... -P);
# the file is rewritten only when its text changes.
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
                OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE result ERROR_QUIET)
if(NOT result EQUAL 0 OR revision STREQUAL "")
  set(revision "unknown")
endif()
set(text "${VERSION}|${revision}\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
