# Compiles rules/parts.cpp with one more component that has its layout but no row in COMPONENTS,
# as a new type whose row was forgotten leaves it, and passes only when the compiler refuses it
# naming the type. cmake -D CXX=... -D STD=... -D FLAGS=... -D SOURCE_DIR=... -D OUT=... -P this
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
KALMOR3D_LAYOUT(Unlisted, newtype("Unlisted", required("ticks", &Unlisted::ticks)));
]=])
string(FIND "${parts}" "#undef KALMOR3D_LAYOUT" at)
if(at EQUAL -1)
    message(FATAL_ERROR "rules/parts.cpp has no #undef KALMOR3D_LAYOUT to put the planted layout before")
endif()
string(REPLACE "#undef KALMOR3D_LAYOUT" "${unlisted}#undef KALMOR3D_LAYOUT" planted "${parts}")
file(WRITE ${OUT} "${planted}")
execute_process(COMMAND ${CXX} ${STD} ${FLAGS} -fsyntax-only -I${SOURCE_DIR} ${OUT}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
    message(FATAL_ERROR "a layout without its row in COMPONENTS compiled")
endif()
if(NOT out MATCHES "missing_from_components<kalmor3d::parts::Unlisted>")
    message(FATAL_ERROR "a layout without its row failed, but not naming its type:\n${out}")
endif()
