# Generates the command-list check for a planted unit cmd_hello.cpp whose header names its record
# Hallo, and one whose record is named right but left out of Commands::Variant, and passes only when
# the compiler refuses each naming the record and the rule.
# cmake -D CXX=... -D STD=... -D FLAGS=... -D SOURCE_DIR=... -D OUT=... -P this
include(${SOURCE_DIR}/engine/cli/command_list_check.cmake)
foreach(case IN ITEMS "Hallo|declares no record Hello: a unit's record is named after the unit in CamelCase"
                      "Hello|missing_from_the_command_list<engine_cli::Hello>")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 record)
    list(GET parts 1 expected)
    file(WRITE ${OUT}/engine/cli/cmd_hello.hpp
        "#pragma once\nnamespace engine_cli {\nstruct ${record} {\n    int times = 1;\n};\n}  // namespace engine_cli\n")
    engine_cli_command_list_check(text cmd_hello.cpp)
    file(WRITE ${OUT}/command_list_check.cpp "${text}")
    execute_process(COMMAND ${CXX} ${STD} ${FLAGS} -fsyntax-only -I${OUT} -I${SOURCE_DIR} ${OUT}/command_list_check.cpp
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(status EQUAL 0)
        message(FATAL_ERROR "a unit whose record is ${record} compiled")
    endif()
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "a unit whose record is ${record} failed, but not with \"${expected}\":\n${out}")
    endif()
endforeach()
