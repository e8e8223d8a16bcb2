# Compiles rules/parts.cpp with one more component that has its layout, or its four functions
# written by hand, but no row in COMPONENTS, as a new type whose row was forgotten leaves it, and
# passes only when the compiler refuses each naming the type.
# cmake -D CXX=... -D STD=... -D FLAGS=... -D SOURCE_DIR=... -D OUT=... -P this
file(READ ${SOURCE_DIR}/spiele/kalmor3d/rules/parts.cpp parts)
set(unlisted [=[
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
KALMOR3D_BY_HAND(Unlisted);
void Unlisted::write_checksum(ChecksumHasher& h) const { h.write_u32(ticks); }
void Unlisted::write_binary(BinaryWriter& out) const { out.u32(ticks); }
Decoded<Unlisted> Unlisted::read_binary(BinaryReader& in) { return Unlisted{ENGINE_TRY(in.u32())}; }
engine_core::Result<Unlisted, platform_ron::Error> Unlisted::read_ron(std::string_view) { return Unlisted{}; }
]=])
foreach(form IN ITEMS layout by_hand)
    if(form STREQUAL "layout")
        set(before "#undef KALMOR3D_LAYOUT")
        set(planted_code "${unlisted}${by_layout}")
    else()
        set(before "#undef KALMOR3D_BY_HAND")
        set(planted_code "${unlisted}${by_hand}")
    endif()
    string(FIND "${parts}" "${before}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "rules/parts.cpp has no ${before} to put the planted type before")
    endif()
    string(REPLACE "${before}" "${planted_code}${before}" planted "${parts}")
    file(WRITE ${OUT} "${planted}")
    execute_process(COMMAND ${CXX} ${STD} ${FLAGS} -fsyntax-only -I${SOURCE_DIR} ${OUT}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(status EQUAL 0)
        message(FATAL_ERROR "a type with its ${form} but without its row in COMPONENTS compiled")
    endif()
    if(NOT out MATCHES "missing_from_components<kalmor3d::parts::Unlisted>")
        message(FATAL_ERROR "a type with its ${form} but without its row failed, but not naming its type:\n${out}")
    endif()
endforeach()
