# Lays out a small tree whose files include a private header of the shell
# from every kind of place, runs CheckLayers.cmake over it, and fails unless
# exactly the breaches are refused; then the same tree without them passes.
#   cmake -DCHECK=<CheckLayers.cmake> -DWORK_DIR=<scratch folder> -P CheckBreaches.cmake

set(tree ${WORK_DIR}/tree)
file(REMOVE_RECURSE ${tree})
file(WRITE ${tree}/README.md
     "## Folders\n\n- `platform/`: host\n- `base/`: shared\n- `ui/`: windows\n\nBeside them:\n")
set(private "#include \"platform/shell/private/Inner.h\"\n")
file(WRITE ${tree}/platform/shell/private/Inner.h "#pragma once\n")
file(WRITE ${tree}/platform/shell/Window.cpp ${private})
file(WRITE ${tree}/platform/shell/Outer.h ${private})
file(WRITE ${tree}/tests/shell/Named.cpp ${private})
file(WRITE ${tree}/allowances.txt
     "# a comment line names nothing: tests/shell/Unnamed.cpp platform/shell/private/Inner.h\n"
     "tests/shell/Named.cpp platform/shell/private/Inner.h  # why\n")
set(breaches ui/Bad.cpp base/Bad.h tests/shell/Unnamed.cpp tools/x/Tool.cpp fuzz/shell/Fuzz.cpp
             bench/shell/Bench.cpp)
foreach(breach IN LISTS breaches)
    file(WRITE ${tree}/${breach} "// comment\n${private}")
endforeach()
# A named file may include only the header it is named with.
file(WRITE ${tree}/platform/shell/private/Other.h "#pragma once\n")
file(APPEND ${tree}/tests/shell/Named.cpp "#include \"platform/shell/private/Other.h\"\n")
list(APPEND breaches "tests/shell/Named.cpp: includes the shell's private header platform/shell/private/Other.h")

function(run_check result output)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree}
                            -DALLOWANCES=${tree}/allowances.txt -P ${CHECK}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(${result} ${rc} PARENT_SCOPE)
    # Messages come wrapped: one blank for every run of white space.
    string(REGEX REPLACE "[ \t\r\n]+" " " joined "${out}${err}")
    set(${output} "${joined}" PARENT_SCOPE)
endfunction()

run_check(rc output)
if(rc EQUAL 0)
    message(FATAL_ERROR "a tree with breaches passed:\n${output}")
endif()
foreach(breach IN LISTS breaches)
    if(NOT breach MATCHES ":")
        set(breach "${breach}: includes the shell's private header platform/shell/private/Inner.h")
    endif()
    string(FIND "${output}" "${breach}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "not refused: ${breach}\n${output}")
    endif()
endforeach()
foreach(allowed IN ITEMS "platform/shell/Window.cpp:" "platform/shell/Outer.h:"
                         "Named.cpp: includes the shell's private header platform/shell/private/Inner.h")
    string(FIND "${output}" "${allowed}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "refused though allowed: ${allowed}\n${output}")
    endif()
endforeach()

foreach(breach IN ITEMS ui/Bad.cpp base/Bad.h tests/shell/Unnamed.cpp tools/x/Tool.cpp
                        fuzz/shell/Fuzz.cpp bench/shell/Bench.cpp)
    file(REMOVE ${tree}/${breach})
endforeach()
file(WRITE ${tree}/tests/shell/Named.cpp ${private})
run_check(rc output)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "a tree without breaches was refused:\n${output}")
endif()
message(STATUS "every breach refused, every allowed include passed")
