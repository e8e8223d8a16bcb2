# Plants a road source that leaves out one of its parts (its fetch first, then each other one), a
# launcher source without its fetch, and a road made without a source, and passes only when the
# compiler refuses each naming the part; the same source given whole must compile.
# cmake -D CXX=... -D STD=... -D FLAGS=... -D SOURCE_DIR=... -D OUT=... -P this
set(part_fetch [=[Result<void> fetch(std::string_view, std::uint64_t, const ByteSink&) override { return {}; }]=])
set(part_release [=[Result<ReleaseDocument> release() override { return ReleaseDocument{}; }]=])
set(part_installed [=[Result<InstalledRelease> installed() override { return InstalledRelease{}; }]=])
set(part_records [=[Result<std::vector<RecordFile>> records(const ReleaseDocument&) override { return std::vector<RecordFile>{}; }]=])
set(part_rules [=[PlanRules rules(const Manifest&) const override { return {}; }]=])
set(launcher_parts fetch release)

# A source of `base` with the parts of `names` but `left_out`, and a road made over it.
function(planted base names left_out out_var)
    set(body "")
    foreach(name IN LISTS names)
        if(NOT name STREQUAL left_out)
            string(APPEND body "    ${part_${name}}\n")
        endif()
    endforeach()
    set(${out_var} "#include \"update_core/road.hpp\"
namespace update_core {
class Planted final : public ${base} {
public:
    using ${base}::${base};
${body}};
Road made([[maybe_unused]] const std::filesystem::path& root) {
    static Planted source{${ARGN}};
    return Road(source, TrustConfig{});
}
}  // namespace update_core
" PARENT_SCOPE)
endfunction()

function(compile text out_var status_var)
    file(WRITE ${OUT} "${text}")
    execute_process(COMMAND ${CXX} ${STD} ${FLAGS} -fsyntax-only -I${SOURCE_DIR} ${OUT}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(${out_var} "${out}" PARENT_SCOPE)
    set(${status_var} ${status} PARENT_SCOPE)
endfunction()

set(all_names fetch release installed records rules)
foreach(form IN ITEMS RoadSource LauncherSource)
    if(form STREQUAL "RoadSource")
        set(names ${all_names})
        set(left_outs ${all_names})
        set(argument "")
    else()
        set(names ${launcher_parts})
        set(left_outs fetch)
        set(argument "root")
    endif()
    planted(${form} "${names}" "" text ${argument})
    compile("${text}" out status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "a ${form} given whole did not compile:\n${out}")
    endif()
    foreach(left_out IN LISTS left_outs)
        planted(${form} "${names}" ${left_out} text ${argument})
        compile("${text}" out status)
        if(status EQUAL 0)
            message(FATAL_ERROR "a ${form} without its ${left_out} compiled")
        endif()
        # g++ names the pure function, clang the method left unimplemented.
        if(NOT out MATCHES "Source::${left_out}\\(|pure virtual method '${left_out}'")
            message(FATAL_ERROR "a ${form} without its ${left_out} failed, but not naming it:\n${out}")
        endif()
    endforeach()
endforeach()

compile("#include \"update_core/road.hpp\"\nupdate_core::Road road;\n" out status)
if(status EQUAL 0)
    message(FATAL_ERROR "a road made without a source compiled")
endif()
if(NOT out MATCHES "Road::Road\\(\\)|no matching constructor for initialization of 'update_core::Road'")
    message(FATAL_ERROR "a road made without a source failed, but not naming the constructor:\n${out}")
endif()
