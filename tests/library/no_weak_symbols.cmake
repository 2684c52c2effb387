# cmake -DNM=<nm> -DOBJECTS=<files> -P no_weak_symbols.cmake
# Of a weak symbol the linker keeps any one copy, which may use instructions that its other callers'
# processors lack. A template parameter object is a constant that holds no instructions, and every
# copy of it is the same.
execute_process(COMMAND ${NM} --defined-only --demangle --print-file-name ${OBJECTS}
                OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
# GNU nm writes "file:address", LLVM's "file: address".
string(REGEX MATCHALL "[^\n]*: ?[0-9a-f]+ [WVu] [^\n]*" weak "${symbols}")
list(FILTER weak EXCLUDE REGEX " V template parameter object for ")
if(weak)
    list(JOIN weak "\n" lines)
    message(FATAL_ERROR "Weak symbols in the files built for an instruction set:\n${lines}")
endif()
