# Reads the folder order from the README's "Folders" list (lowest first) and
# fails for every include of a system file that reaches a folder later in
# that order. platform/kernel, below platform/shell, may not include it.
# The shell's private headers (platform/shell/private/) are for the shell
# alone: any other file that includes one fails, in the system's folders
# and beside them, unless PrivateIncludes.txt names that file and header.
#   cmake -DSOURCE_DIR=<root> [-DALLOWANCES=<file>] -P CheckLayers.cmake

if(NOT ALLOWANCES)
    set(ALLOWANCES ${CMAKE_CURRENT_LIST_DIR}/PrivateIncludes.txt)
endif()

file(STRINGS ${SOURCE_DIR}/README.md readme)
set(in_list FALSE)
set(layers "")
foreach(line IN LISTS readme)
    if(line MATCHES "^## Folders")
        set(in_list TRUE)
    elseif(in_list AND line MATCHES "^Beside them")
        break()
    elseif(in_list AND line MATCHES "^- `([a-z]+)/`")
        list(APPEND layers ${CMAKE_MATCH_1})
    endif()
endforeach()
list(LENGTH layers layer_count)
if(layer_count LESS 3)
    message(FATAL_ERROR "README.md: no folder order found under '## Folders'")
endif()

# "file header" pairs allowed a private header.
set(allowed "")
file(STRINGS ${ALLOWANCES} allowance_lines REGEX "^[^#]")
foreach(line IN LISTS allowance_lines)
    if(line MATCHES "^([^ \t]+)[ \t]+([^ \t]+)")
        list(APPEND allowed "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    endif()
endforeach()

set(faults 0)

# Whether `name` may include `target` as far as the shell's privacy goes.
function(check_private name target)
    if(target MATCHES "^platform/shell/private/" AND NOT name MATCHES "^platform/shell/")
        list(FIND allowed "${name} ${target}" at)
        if(at EQUAL -1)
            message(SEND_ERROR "${name}: includes the shell's private header ${target}")
            math(EXPR faults "${faults} + 1")
            set(faults ${faults} PARENT_SCOPE)
        endif()
    endif()
endfunction()

function(includes_of source result)
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")
    set(targets "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" target "${line}")
        list(APPEND targets ${target})
    endforeach()
    set(${result} ${targets} PARENT_SCOPE)
endfunction()

foreach(layer IN LISTS layers)
    list(FIND layers ${layer} rank)
    file(GLOB_RECURSE sources ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
    foreach(source IN LISTS sources)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        includes_of(${source} targets)
        foreach(target IN LISTS targets)
            string(REGEX REPLACE "/.*" "" folder "${target}")
            list(FIND layers ${folder} target_rank)
            if(target_rank EQUAL -1)
                # tests/, tools/ and the like are never included by the system.
                message(SEND_ERROR "${name}: includes ${target}, outside the system's folders")
                math(EXPR faults "${faults} + 1")
            elseif(target_rank GREATER rank)
                message(SEND_ERROR "${name}: includes ${target}, above ${layer}/")
                math(EXPR faults "${faults} + 1")
            elseif(name MATCHES "^platform/kernel/" AND target MATCHES "^platform/shell/")
                message(SEND_ERROR "${name}: the kernel layer includes the shell: ${target}")
                math(EXPR faults "${faults} + 1")
            else()
                check_private(${name} ${target})
            endif()
        endforeach()
    endforeach()
endforeach()

# Beside the system: its programs, tests, benchmarks and fuzz targets.
foreach(beside IN ITEMS tools tests bench fuzz)
    file(GLOB_RECURSE sources ${SOURCE_DIR}/${beside}/*.h ${SOURCE_DIR}/${beside}/*.cpp
         ${SOURCE_DIR}/${beside}/*.c)
    foreach(source IN LISTS sources)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        includes_of(${source} targets)
        foreach(target IN LISTS targets)
            check_private(${name} ${target})
        endforeach()
    endforeach()
endforeach()

if(faults GREATER 0)
    message(FATAL_ERROR "${faults} includes break the folder order or the shell's privacy: ${layers}")
endif()
message(STATUS "includes follow the order: ${layers}")
