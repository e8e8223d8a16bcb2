# Plants one more component without a row in COMPONENTS, as a new type whose row was forgotten
# leaves it, and passes only when the compiler refuses it naming the type: declared with
# KALMOR3D_COMPONENT in rules/parts.hpp (its four functions then written by hand, or by a
# layout), or declared by hand with a layout in rules/parts.cpp.
# cmake -D CXX=... -D STD=... -D FLAGS=... -D SOURCE_DIR=... -D OUT=... -P this
file(READ ${SOURCE_DIR}/spiele/kalmor3d/rules/parts.hpp header)
file(READ ${SOURCE_DIR}/spiele/kalmor3d/rules/parts.cpp parts)
set(declared [=[
struct Unlisted {
    std::uint32_t ticks = 0;
    KALMOR3D_COMPONENT(Unlisted, "kalmor3d::parts::Unlisted");
};
]=])
set(by_hand_struct [=[
struct Unlisted {
    std::uint32_t ticks = 0;
    static constexpr std::string_view REGISTRY_NAME = "kalmor3d::parts::Unlisted";
    void write_checksum(ChecksumHasher& h) const;
    void write_binary(BinaryWriter& out) const;
    static Decoded<Unlisted> read_binary(BinaryReader& in);
    static engine_core::Result<Unlisted, platform_ron::Error> read_ron(std::string_view text);
    bool operator==(const Unlisted&) const = default;
};
]=])
set(by_layout [=[
KALMOR3D_LAYOUT(Unlisted, newtype("Unlisted", required("ticks", &Unlisted::ticks)));
]=])
set(by_hand [=[
void Unlisted::write_checksum(ChecksumHasher& h) const { h.write_u32(ticks); }
void Unlisted::write_binary(BinaryWriter& out) const { out.u32(ticks); }
Decoded<Unlisted> Unlisted::read_binary(BinaryReader& in) { return Unlisted{ENGINE_TRY(in.u32())}; }
engine_core::Result<Unlisted, platform_ron::Error> Unlisted::read_ron(std::string_view) { return Unlisted{}; }
]=])

function(plant text before code out_var)
    string(FIND "${text}" "${before}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "no ${before} to put the planted type before")
    endif()
    string(REPLACE "${before}" "${code}${before}" planted "${text}")
    set(${out_var} "${planted}" PARENT_SCOPE)
endfunction()

get_filename_component(out_dir ${OUT} DIRECTORY)
set(planted_root ${out_dir}/planted_parts)
foreach(form IN ITEMS declared_by_hand declared_with_layout layout_of_a_struct_by_hand)
    file(REMOVE_RECURSE ${planted_root})
    set(cpp "${parts}")
    if(form MATCHES "^declared")
        plant("${header}" "#undef KALMOR3D_COMPONENT" "${declared}" planted_header)
        file(WRITE ${planted_root}/spiele/kalmor3d/rules/parts.hpp "${planted_header}")
        if(form STREQUAL "declared_by_hand")
            set(cpp "${cpp}\nnamespace kalmor3d::parts {\n${by_hand}}\n")
        else()
            plant("${cpp}" "#undef KALMOR3D_LAYOUT" "${by_layout}" cpp)
        endif()
    else()
        plant("${cpp}" "#undef KALMOR3D_LAYOUT" "${by_hand_struct}${by_layout}" cpp)
    endif()
    file(WRITE ${OUT} "${cpp}")
    # The planted header comes first; every other header of the tree from the sources.
    execute_process(COMMAND ${CXX} ${STD} ${FLAGS} -fsyntax-only -I${planted_root} -I${SOURCE_DIR} ${OUT}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(status EQUAL 0)
        message(FATAL_ERROR "a component without its row in COMPONENTS compiled (${form})")
    endif()
    if(NOT out MATCHES "missing_from_components<kalmor3d::parts::Unlisted>")
        message(FATAL_ERROR "a component without its row failed (${form}), but not naming its type:\n${out}")
    endif()
endforeach()
file(REMOVE_RECURSE ${planted_root})
