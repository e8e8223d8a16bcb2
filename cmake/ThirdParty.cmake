# Third-party libraries, all from Debian packages that scripts/setup installs.
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
if(ENGINE_BENCH)
    find_package(benchmark REQUIRED)
endif()
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
