/*
 * Holds the wording of the HTTPS client's error messages in German and English, and puts values
 * into it. `messages` picks one of two constant tables by language, and `fill` replaces numbered
 * places such as "{0}" in a pattern with the caller's pieces. The two tables share one numbering
 * per message, so a caller passes the same pieces whatever the language. A translation may leave
 * some of them out.
 */
#include "platform/https/texts.hpp"

namespace platform_https {
namespace {

// The entries must stay in the order in which `Messages` declares its fields, as designated
// initialisers require. Texts ending in a colon and a blank leave room for a cause to follow. A
// number means the same piece as in the English table even where this one skips some:
// `.larger_than_limit` uses {0} and {2} but not {1}, and `.announces_over_limit` alone needs {3}.
// Renumbering a pattern here without gaps would put the wrong values into the sentence.
constexpr Messages GERMAN{
    .unknown_tls_error = "unbekannter TLS-Fehler",
    .timed_out = "Zeitüberschreitung nach {0} ms",
    .tls_setup = "TLS lässt sich nicht einrichten: ",
    .bad_server_name = "ungültiger Servername {0}: ",
    .name_empty = "der Name ist leer",
    .name_user_part = "der Name enthält einen Benutzerteil",
    .name_characters = "der Name enthält unzulässige Zeichen",
    .tls_start = "TLS zu {0} startet nicht: ",
    .cannot_connect = "Verbindung zu {0} schlägt fehl: ",
    .no_address = "keine Adresse gefunden",
    .certificate_refused = "Zertifikat abgelehnt: ",
    .ended_unexpectedly = "Verbindung unerwartet beendet",
    .cannot_send = "die Anfrage an {0} lässt sich nicht senden: ",
    .too_late = "der Server sendet {0} Bytes nicht innerhalb von {1}",
    .too_slow = "der Server sendet weniger als {0} Bytes in {1}",
    .only_https = "nur https wird unterstützt, nicht {0}",
    .address_blanks = "die URL {0} enthält Leer- oder Steuerzeichen",
    .no_host = "die URL {0} nennt keinen Host",
    .credentials =
        "die URL {0} enthält Zugangsdaten vor dem Host; sie werden nicht gesendet, die Adresse "
        "muss ohne Benutzer@ angegeben werden",
    .bad_ipv6 = "die URL {0} nennt keine gültige IPv6-Adresse in Klammern",
    .bad_port = "die URL {0} nennt keinen gültigen Port: {1} ist keine Zahl von 1 bis 65535",
    .cannot_read = "die Antwort von {0} lässt sich nicht lesen: ",
    .unreadable_length = "unlesbare Content-Length: {0}",
    .conflicting_lengths = "widersprüchliche Content-Length-Angaben in der Antwort",
    .unsupported_coding = "die Antwort nutzt die Transfer-Kodierung {0}, die nicht unterstützt wird",
    .length_and_chunks = "die Antwort nennt eine Länge und Teilstücke zugleich",
    .larger_than_limit = "die Antwort von {0} ist größer als die erlaubten {2} Bytes",
    .announces_over_limit = "die Antwort von {0} kündigt {3} Bytes an, mehr als die erlaubten {2}",
    .head_too_long = "die Kopfzeilen der Antwort von {0} sind zu lang",
    .no_header = "keine vollständige HTTP-Kopfzeile in der Antwort",
    .cut_without_length =
        "die Antwort von {0} endet ohne TLS-Abschluss und ohne angekündigte Länge; sie kann unvollständig sein",
    .breaks_off = "die Antwort bricht nach {1} von {2} angekündigten Bytes ab",
    .before_last_chunk = "sie bricht vor ihrem letzten Teilstück ab",
    .chunk_line_too_long = "eine Zeile der Teilstücke ist zu lang",
    .unreadable_chunk_size = "unlesbare Größe eines Teilstücks {0}",
    .chunk_past_size = "ein Teilstück ist länger als angegeben",
    .trailer_too_long = "der Nachspann ist zu lang",
    .chunk_bare_line_feed = "eine Zeile der Teilstücke endet ohne CR vor dem LF",
    .trailer_not_a_field = "eine Zeile des Nachspanns ist kein Feld",
    .unreadable_status_line = "unlesbare Statuszeile: {0}",
    .unreadable_status_code = "unlesbarer Statuscode: {0}",
    .refused_status = "{0} antwortete mit Status {1} auf {2}",
};

// Some patterns name more pieces than their German counterparts: `.no_header` has {0} and {1}
// where the German text has none, and `.head_too_long` adds the limit as {1}. A caller must
// therefore supply enough for the more demanding of the two languages, or the place stays visible
// in the message.
constexpr Messages ENGLISH{
    .unknown_tls_error = "unknown TLS error",
    .timed_out = "timed out after {0} ms",
    .tls_setup = "cannot configure TLS: ",
    .bad_server_name = "invalid server name {0}: ",
    .name_empty = "the name is empty",
    .name_user_part = "the name holds a user part",
    .name_characters = "the name holds characters not allowed",
    .tls_start = "cannot start TLS to {0}: ",
    .cannot_connect = "cannot connect to {0}: ",
    .no_address = "no address found",
    .certificate_refused = "certificate refused: ",
    .ended_unexpectedly = "the connection ended unexpectedly",
    .cannot_send = "cannot send the request to {0}: ",
    .too_late = "the server does not send {0} bytes within {1}",
    .too_slow = "the server sends fewer than {0} bytes in {1}",
    .only_https = "only https is supported, not {0}",
    .address_blanks = "the address {0} holds blanks or control characters",
    .no_host = "the address {0} names no host",
    .credentials =
        "the address {0} holds credentials before the host; they are not sent, the address must "
        "be given without user@",
    .bad_ipv6 = "the address {0} names no valid IPv6 address in brackets",
    .bad_port = "the address {0} names no valid port: {1} is not a number from 1 to 65535",
    .cannot_read = "cannot read the response from {0}: ",
    .unreadable_length = "unreadable Content-Length: {0}",
    .conflicting_lengths = "conflicting Content-Length headers in the answer",
    .unsupported_coding = "the answer uses the transfer coding {0}, which is not supported",
    .length_and_chunks = "the answer announces both a length and chunks",
    .larger_than_limit =
        "the response from {0} for {1} exceeds the {2}-byte limit; refusing to buffer an unbounded download",
    .announces_over_limit =
        "the response from {0} for {1} exceeds the {2}-byte limit; refusing to buffer an unbounded download",
    .head_too_long = "cannot read the response from {0}: its header is longer than {1} bytes",
    .no_header = "{0} sent no complete HTTP header for {1}",
    .cut_without_length =
        "cannot read the response from {0}: it ends without TLS close-notify and without an "
        "announced length, so it may be cut short",
    .breaks_off = "cannot read the response from {0}: it breaks off after {1} of {2} announced bytes",
    .before_last_chunk = "it breaks off before its last chunk",
    .chunk_line_too_long = "a chunk line is too long",
    .unreadable_chunk_size = "unreadable chunk size {0}",
    .chunk_past_size = "a chunk runs past its size",
    .trailer_too_long = "its trailer is too long",
    .chunk_bare_line_feed = "a chunk line ends in a bare LF",
    .trailer_not_a_field = "a line of its trailer is no field",
    .unreadable_status_line = "unreadable status line: {0}",
    .unreadable_status_code = "unreadable status code: {0}",
    .refused_status = "{0} answered with status {1} for {2}",
};

}  // namespace

// Any value other than `Texts::English` gives the German table. Both tables exist for the whole
// run of the program, so the reference stays valid and may be kept.
const Messages& messages(Texts texts) {
    return texts == Texts::English ? ENGLISH : GERMAN;
}

// Copies the pattern while replacing each place by the piece of that number: "timed out after {0}
// ms" with "500" gives "timed out after 500 ms". The pieces are copied into the result, so they
// need to live only until the call returns. A piece may be used more than once or not at all.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> pieces) {
    std::string out;
    // The extra 64 bytes are only an estimate that spares reallocations; longer pieces still fit,
    // as the string grows.
    out.reserve(pattern.size() + 64);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A place is exactly three characters, so only single digits can number it. The length
        // test comes first, which keeps the look-ahead inside the pattern. Text that has no such
        // shape gets `pieces.size()`, an index that is never valid. A character below '0' between
        // the braces gives a negative difference, which becomes a huge unsigned number and fails
        // the same test.
        const auto index = i + 2 < pattern.size() && pattern[i] == '{' && pattern[i + 2] == '}'
                               ? static_cast<std::size_t>(pattern[i + 1] - '0')
                               : pieces.size();
        // With one piece, "{1}" has index 1, which is not below 1, so it is copied through
        // unchanged instead of reading past the list.
        if (index < pieces.size()) {
            out += pieces.begin()[index];
            // Together with the loop's own step this passes the three characters of the place.
            // Inserted text is not searched again, so a URL that itself contains "{1}" appears
            // literally.
            i += 2;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace platform_https
