/*
 * Holds the launcher's texts in both languages, builds the lookup object from them and words
 * errors with it. An error carries a key and arguments beside a finished German message:
 * table_error fills in all three, and error_text later words the same error again in whatever
 * language is current. with_cause and warn need no table; they lay out a message and its cause for
 * standard error. Nothing here is shared or changed between calls, as each call of
 * embedded_localization parses the constant tables anew.
 */
#include "launcher/localization.hpp"

#include <cstdio>

#include "engine/core/fault.hpp"

namespace launcher::localization {

// The three dots are three full stops, not an ellipsis character.
const std::string_view EN_TEXT =
    "launcher.error.start_failed = the game could not be started ({path}): {error}\n"
    "launcher.feedback.failed = Error: {detail}\n"
    "launcher.feedback.heading = Report a problem\n"
    "launcher.feedback.placeholder = Describe the problem...\n"
    "launcher.feedback.send = Send report\n"
    "launcher.feedback.sent = Sent\n"
    "launcher.guide.heading = Controls\n"
    "launcher.guide.pan = W A S D or the arrow keys pan.\n"
    "launcher.guide.reset = R resets the camera, Escape closes.\n"
    "launcher.guide.rotate = Drag the right mouse button to turn the camera.\n"
    "launcher.guide.zoom = The mouse wheel zooms in and out.\n"
    "launcher.header.version = Version {version}\n"
    "launcher.nav.feedback = Feedback\n"
    "launcher.nav.guide = Guide\n"
    "launcher.nav.news = News\n"
    "launcher.nav.options = Options\n"
    "launcher.nav.quit = Quit\n"
    "launcher.news.empty = No news yet.\n"
    "launcher.news.none = No patch notes.\n"
    "launcher.options.auto_update = Check for updates on start\n"
    "launcher.options.heading = Options\n"
    "launcher.options.keep_open = Keep the launcher open after the game starts\n"
    "launcher.options.language = Language\n"
    "launcher.options.saved_note = The settings are saved next to the launcher.\n"
    "launcher.status.checking = Checking for updates...\n"
    "launcher.status.current = Up to date\n"
    "launcher.status.downloading = Loading {done}/{total} MB...\n"
    "launcher.status.error = Error: {detail}\n"
    "launcher.status.loading = Loading {done}/{total}...\n"
    "launcher.status.play = PLAY\n"
    "launcher.status.ready = Ready\n"
    "launcher.status.restart_needed = A restart is needed to finish the launcher update. Please close and "
    "open the launcher again.\n"
    "launcher.status.searching = Searching for updates...\n"
    "launcher.status.starting = Starting...\n"
    "launcher.status.updated = Updated\n"
    "launcher.update.failed = the game program reports an error: {update}\n"
    "launcher.update.no_field = the game program's answer has no 'update' field\n"
    "launcher.update.no_json = the game program's answer to 'launch --json' is not valid JSON\n"
    "launcher.update.no_json_cause = the game program's answer to 'launch --json' is not valid JSON: "
    "{cause}\n"
    "launcher.update.not_startable = the game program was not found or cannot be started ({program}): "
    "{error}\n"
    "launcher.update.unknown_status = unknown update status: {update}\n";

// Must carry the same keys as EN_TEXT in the same ascending byte order, and each text should keep
// the placeholders of its English partner, since callers pass one set of arguments for both. Every
// entry ends with a line feed. Literals without one join the next literal into a single entry, as
// the three pieces of `launcher.status.restart_needed` do.
const std::string_view DE_TEXT =
    "launcher.error.start_failed = das Spiel ließ sich nicht starten ({path}): {error}\n"
    "launcher.feedback.failed = Fehler: {detail}\n"
    "launcher.feedback.heading = Fehler melden\n"
    "launcher.feedback.placeholder = Beschreibe den Fehler...\n"
    "launcher.feedback.send = Fehler senden\n"
    "launcher.feedback.sent = Gesendet\n"
    "launcher.guide.heading = Steuerung\n"
    "launcher.guide.pan = W A S D oder die Pfeiltasten schwenken.\n"
    "launcher.guide.reset = R setzt die Kamera zurück, Escape schließt.\n"
    "launcher.guide.rotate = Rechte Maustaste ziehen dreht die Kamera.\n"
    "launcher.guide.zoom = Mausrad zoomt näher heran und weiter weg.\n"
    "launcher.header.version = Version {version}\n"
    "launcher.nav.feedback = Feedback\n"
    "launcher.nav.guide = Anleitung\n"
    "launcher.nav.news = Neuigkeiten\n"
    "launcher.nav.options = Optionen\n"
    "launcher.nav.quit = Beenden\n"
    "launcher.news.empty = Noch keine Neuigkeiten.\n"
    "launcher.news.none = Keine Patch Notes.\n"
    "launcher.options.auto_update = Beim Start nach Updates suchen\n"
    "launcher.options.heading = Optionen\n"
    "launcher.options.keep_open = Launcher nach dem Spielstart offen lassen\n"
    "launcher.options.language = Sprache\n"
    "launcher.options.saved_note = Die Einstellungen werden neben dem Launcher gespeichert.\n"
    "launcher.status.checking = Prüfe auf Updates...\n"
    "launcher.status.current = Aktuell\n"
    "launcher.status.downloading = Lädt {done}/{total} MB...\n"
    "launcher.status.error = Fehler: {detail}\n"
    "launcher.status.loading = Lädt {done}/{total}...\n"
    "launcher.status.play = SPIELEN\n"
    "launcher.status.ready = Bereit\n"
    "launcher.status.restart_needed = Ein Neustart ist nötig, um das Launcher-Update abzuschließen. Bitte "
    "den "
    "Launcher schließen und erneut öffnen.\n"
    "launcher.status.searching = Suche nach Updates...\n"
    "launcher.status.starting = Startet...\n"
    "launcher.status.updated = Aktualisiert\n"
    "launcher.update.failed = Spiel-Programm meldet einen Fehler: {update}\n"
    "launcher.update.no_field = Antwort des Spiel-Programms hat kein 'update'-Feld\n"
    "launcher.update.no_json = Antwort des Spiel-Programms auf 'launch --json' ist kein gültiges JSON\n"
    "launcher.update.no_json_cause = Antwort des Spiel-Programms auf 'launch --json' ist kein gültiges JSON: "
    "{cause}\n"
    "launcher.update.not_startable = Spiel-Programm nicht gefunden oder nicht startbar ({program}): {error}\n"
    "launcher.update.unknown_status = unbekannter Update-Status: {update}\n";

// Reads both tables and hands them over with English first. Each step is checked before its result
// is dereferenced, and this relies on `fault` not returning. A failure can only come from the
// built-in texts themselves, not from the user's machine, which is why it stops the program
// instead of being reported to the caller.
engine_core::Localization embedded_localization() {
    auto en = engine_core::StringTable::from_text("en", EN_TEXT);
    if (!en) engine_core::fault("eingebettete en-Tabelle muss laden");
    auto de = engine_core::StringTable::from_text("de", DE_TEXT);
    if (!de) engine_core::fault("eingebettete de-Tabelle muss laden");
    std::vector<engine_core::StringTable> tables;
    // The tables are moved out of their results, so `en` and `de` must not be read after this.
    tables.push_back(std::move(*en));
    tables.push_back(std::move(*de));
    auto localization = engine_core::Localization::new_(std::move(tables));
    if (!localization) engine_core::fault("eingebettete Lokalisierung muss bauen");
    return std::move(*localization);
}

// Builds its own localization and switches that to German, so the language the user has chosen is
// neither needed nor changed. The result of set_language is dropped because the "de" table was
// just built in. Each call parses both tables, which suits rare errors rather than a frequent
// path.
clients::LauncherError table_error(std::string key, std::vector<std::pair<std::string, std::string>> args) {
    engine_core::Localization german = embedded_localization();
    (void)german.set_language("de");
    // The message starts empty and is filled in below, because error_text needs the key and
    // arguments in place first. With "launcher.update.unknown_status" and update = "x" it becomes
    // "unbekannter Update-Status: x". An empty key would leave the message empty.
    clients::LauncherError error{"", std::move(key), std::move(args)};
    error.message = error_text(german, error);
    return error;
}

// The head "a" and the cause "b" give "a:", a line feed and "  b". Only the first line of the
// cause is indented; further lines stay as they come.
std::string with_cause(std::string_view head, std::string_view cause) {
    return std::string(head) + ":\n  " + std::string(cause);
}

// The text goes through "%s" and not in as the format itself, so a percent sign in a path or cause
// is printed as it stands. The temporary string lives until fprintf has returned.
void warn(std::string_view head, std::string_view cause) {
    std::fprintf(stderr, "Launcher: %s\n", with_cause(head, cause).c_str());
}

// With a key, the stored message is ignored and the text is looked up afresh, so an error made
// earlier follows a later change of language. Without a key, as for the errors of the network
// clients, the message is all there is and stays in the language it was written in.
std::string error_text(const engine_core::Localization& localization, const clients::LauncherError& error) {
    if (error.key.empty()) return error.message;
    std::vector<engine_core::LocaleArg> args;
    for (const auto& [name, value] : error.args) args.emplace_back(name, value);
    return localization.t_args(error.key, std::span<const engine_core::LocaleArg>(args)).str();
}

}  // namespace launcher::localization
