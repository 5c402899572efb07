# uselevel(): with PACKLEVEL, the program packs bodies on that level
# (PIRCLEAN_PACKLEVEL); LEVELCHECK (tests/support/on_packlevel.cpp) says
# whether this processor has it, and the calling script ends there, skipped,
# when it lacks it. A macro, so that its return() ends the caller.
macro(uselevel)
  if(PACKLEVEL)
    execute_process(COMMAND ${LEVELCHECK} ${PACKLEVEL} RESULT_VARIABLE has_level OUTPUT_QUIET)
    if(has_level EQUAL 77)
      message("packing level ${PACKLEVEL} is absent: skipped")
      return()
    elseif(NOT has_level EQUAL 0)
      message(FATAL_ERROR "${LEVELCHECK} ${PACKLEVEL} failed: ${has_level}")
    endif()
    set(ENV{PIRCLEAN_PACKLEVEL} ${PACKLEVEL})
  endif()
endmacro()
