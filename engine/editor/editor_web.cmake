# The editor's web page: `npm run build` (type check, then Vite) whenever a page source changed.
# scripts/setup runs `npm ci`; a clone without node_modules or npm builds the service alone.
set(EDITOR_WEB_SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/web")
find_program(ENGINE_NPM npm)
# The Node.js scripts/setup put into the build folder where the system's is too old, else the
# system's. The page's build runs with it first on the PATH, for the tools npm starts.
find_program(ENGINE_NODE node HINTS "${CMAKE_BINARY_DIR}/_node/node_modules/.bin")
set(editor_web_path "$ENV{PATH}")
if(ENGINE_NODE)
    get_filename_component(node_bin "${ENGINE_NODE}" DIRECTORY)
    set(editor_web_path "${node_bin}:${editor_web_path}")
endif()
if(ENGINE_NPM AND EXISTS "${EDITOR_WEB_SOURCE}/node_modules/.package-lock.json")
    file(GLOB_RECURSE EDITOR_WEB_INPUTS CONFIGURE_DEPENDS "${EDITOR_WEB_SOURCE}/src/*")
    list(APPEND EDITOR_WEB_INPUTS
        "${EDITOR_WEB_SOURCE}/index.html"
        "${EDITOR_WEB_SOURCE}/package.json"
        "${EDITOR_WEB_SOURCE}/package-lock.json"
        "${EDITOR_WEB_SOURCE}/tsconfig.json"
        "${EDITOR_WEB_SOURCE}/vite.config.ts")
    add_custom_command(
        OUTPUT "${ENGINE_EDITOR_WEB_DIST}/index.html"
        COMMAND ${CMAKE_COMMAND} -E env "PATH=${editor_web_path}" "EDITOR_WEB_OUT_DIR=${ENGINE_EDITOR_WEB_DIST}"
                "${ENGINE_NPM}" run --silent build -- --logLevel warn
        WORKING_DIRECTORY "${EDITOR_WEB_SOURCE}"
        DEPENDS ${EDITOR_WEB_INPUTS}
        COMMENT "Building the editor's web page")
    add_custom_target(engine_editor_web ALL DEPENDS "${ENGINE_EDITOR_WEB_DIST}/index.html")
    set(ENGINE_EDITOR_WEB_BUILT ON)
else()
    message(STATUS "editor web page: npm or engine/editor/web/node_modules missing, not built (run scripts/setup)")
    # The target stays, so that `scripts/run editor` builds alike everywhere; the service then
    # serves its built-in page.
    add_custom_target(engine_editor_web
        COMMAND ${CMAKE_COMMAND} -E echo "the editor's web page needs npm and its packages: run scripts/setup")
    set(ENGINE_EDITOR_WEB_BUILT OFF)
endif()

# The page's browser tests: Debian's Chromium driven by playwright-core against the real service.
find_program(ENGINE_CHROMIUM chromium PATHS /usr/bin NO_DEFAULT_PATH)
if(ENGINE_EDITOR_WEB_BUILT AND ENGINE_NODE AND ENGINE_CHROMIUM)
    add_test(NAME engine_editor_web_e2e
        COMMAND "${ENGINE_NODE}" --test --test-reporter=spec e2e/editor.e2e.test.mjs
        WORKING_DIRECTORY "${EDITOR_WEB_SOURCE}")
    set_tests_properties(engine_editor_web_e2e PROPERTIES
        # Each browser test has an overall limit of 240 s (its waits none of their own); the
        # suite of them far less than all of those together.
        TIMEOUT 900
        # The whole browser suite in one test: start it first, beside the other long ones.
        COST 60
        ENVIRONMENT "EDITOR_PROGRAM=$<TARGET_FILE:kalmor>;EDITOR_WEB_DIST=${ENGINE_EDITOR_WEB_DIST};EDITOR_E2E_OUT=${CMAKE_BINARY_DIR}/editor-web/e2e;EDITOR_TEST_CLAUDE=$<TARGET_FILE:engine_editor_test_claude>")
elseif(ENGINE_EDITOR_WEB_BUILT)
    message(STATUS "editor web page: no node or /usr/bin/chromium, browser tests not registered")
endif()
