# cmake -DNM=<nm> -DOBJECTS=<files> -P no_weak_symbols.cmake
# Of a weak symbol the linker keeps any one copy, which may use instructions that its other callers'
# processors lack.
execute_process(COMMAND ${NM} --defined-only --demangle --print-file-name ${OBJECTS}
                OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]*:[0-9a-f]+ [WVu] [^\n]*" weak "${symbols}")
if(weak)
    list(JOIN weak "\n" lines)
    message(FATAL_ERROR "Weak symbols in the matrix builds:\n${lines}")
endif()
