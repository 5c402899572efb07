# check(WHAT CONDITION): fails the test script with WHAT unless CONDITION
# (the words of an if(), in one string) holds.
function(check what condition)
  cmake_language(EVAL CODE "if(NOT (${condition}))\n message(FATAL_ERROR \"\${what}\")\nendif()")
endfunction()
