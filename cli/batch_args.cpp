// Parsing of pixelquetscher-batch's options. Numbers are strict here (a script's typo should stop
// the run, not silently become 0), unlike the window's fields.
#include "cli/batch_args.h"

#include <charconv>
#include <string_view>

namespace {

// "320x240|640x480|..." or "320x240, 640x480 und ...": the presets' labels.
std::string PresetList(std::string_view between, std::string_view last) {
    std::string list;
    for (std::size_t i = 0; i < SizePresets.size(); ++i) {
        if (i > 0)
            list += i + 1 == SizePresets.size() ? last : between;
        list += SizePresets[i].text;
    }
    return list;
}

}  // namespace

std::string BatchUsage() {
    return std::string(
               "Aufruf: pixelquetscher-batch [Optionen] ORDNER\n"
               "        pixelquetscher-batch [Optionen] --files-from LISTE\n"
               "Verkleinert jedes JPG-, PNG- und BMP-Bild des Ordners in einen Unterordner;\n"
               "HEIC-, HEIF-, AVIF-, WebP- und TIFF-Bilder werden dabei als JPG geschrieben.\n"
               "\n") +
           "  --preset " + PresetList("|", "|") + "   feste Größe (Vorgabe " +
           std::string(SizePresets[DefaultPreset].text) +
           ")\n"
           "  --pixels B:H        Größe in Pixeln; eine Seite darf leer sein\n"
           "  --percent B:H       Größe in Prozent; eine leere Seite gilt wie die andere\n"
           "  --raw               ohne Kantenglättung\n"
           "  --no-orientation    Seitenverhältnis nicht retten (Ziel nicht drehen)\n"
           "  --quality 0.." +
           std::to_string(MaxQuality) + "     JPEG-Qualität (Vorgabe " +
           std::to_string(DefaultQuality) + ")\n" +
           "  --prefix TEXT       Zeichenfolge vor Dateinamen (Vorgabe " +
           std::string(DefaultPrefix) + ")\n" +
           "  --target NAME       Name des Zielverzeichnisses im ORDNER (Vorgabe " +
           std::string(DefaultTargetDir) + ")\n" +
           "  --jobs N            Bilder gleichzeitig (Vorgabe: einer je Kern)\n"
           "  --memory MB         Arbeitsspeicher für alle Bilder zusammen (Vorgabe: ein\n"
           "                      Viertel des Hauptspeichers, höchstens 2048); ein Bild, das\n"
           "                      allein mehr braucht, wird nicht gelesen (zu groß)\n"
           "  --files-from LISTE  statt eines Ordners die Bilder der LISTE, ein Pfad je Zeile\n"
           "                      (- liest die Standardeingabe); jede Kopie kommt in das\n"
           "                      Zielverzeichnis im Ordner ihres Bildes\n"
           "  -0, --null          die Pfade der LISTE enden mit einem NUL-Byte (find -print0)\n"
           "  --json              je Datei eine Zeile JSON auf die Standardausgabe\n"
           "  --version           Name und Version, dazu die der Bildbibliotheken\n"
           "  --help              diese Hilfe\n"
           "\n"
           "Rückgabe: 0 alle Bilder vollständig geschrieben, 1 nicht alle, 2 falscher Aufruf.\n";
}

namespace {

// A whole number from `low` to `high`, all of the text.
std::optional<int> StrictNumber(std::string_view text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// "W:H" where either side may be empty (then 0); nothing when malformed or both are empty.
std::optional<std::pair<int, int>> SidePair(std::string_view text, int high) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view w = text.substr(0, colon);
    const std::string_view h = text.substr(colon + 1);
    if (w.empty() && h.empty())
        return std::nullopt;
    const std::optional<int> width = w.empty() ? std::optional<int>(0) : StrictNumber(w, 1, high);
    const std::optional<int> height = h.empty() ? std::optional<int>(0) : StrictNumber(h, 1, high);
    if (!width || !height)
        return std::nullopt;
    return std::pair{*width, *height};
}

}  // namespace

std::optional<BatchCommand> ParseBatchArgs(const std::vector<std::string>& args,
                                           std::string& error) {
    BatchCommand command;
    bool sizeGiven = false;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!command.folder.empty()) {
                error = "nur ein ORDNER erlaubt";
                return std::nullopt;
            }
            command.folder = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            command.help = true;
            return command;
        }
        if (arg == "--version") {
            command.version = true;
            return command;
        }
        if (arg == "-0" || arg == "--null") {
            command.nulSeparated = true;
            continue;
        }
        if (arg == "--json") {
            command.json = true;
            continue;
        }
        if (arg == "--raw") {
            command.options.scaleMode = image::ScaleMode::Raw;
            continue;
        }
        if (arg == "--no-orientation") {
            command.options.keepOrientation = 0;
            continue;
        }
        static constexpr std::string_view valued[] = {"--preset",  "--pixels",     "--percent",
                                                      "--quality", "--prefix",     "--target",
                                                      "--jobs",    "--files-from", "--memory"};
        std::string_view name = arg;
        std::string value;
        bool known = false;
        for (std::string_view option : valued) {
            if (arg == option) {
                if (i + 1 >= args.size()) {
                    error = std::string(option) + " braucht einen Wert";
                    return std::nullopt;
                }
                value = args[++i];
                known = true;
            } else if (arg.size() > option.size() && arg.compare(0, option.size(), option) == 0 &&
                       arg[option.size()] == '=') {
                name = option;
                value = arg.substr(option.size() + 1);
                known = true;
            }
            if (known) {
                name = option;
                break;
            }
        }
        if (!known) {
            error = "unbekannte Option " + arg;
            return std::nullopt;
        }

        if (name == "--preset" || name == "--pixels" || name == "--percent") {
            if (sizeGiven) {
                error = "nur eine der Optionen --preset, --pixels, --percent";
                return std::nullopt;
            }
            sizeGiven = true;
        }
        if (name == "--preset") {
            const SizePreset* preset = FindPreset(value);
            if (!preset) {
                error = "--preset kennt nur " + PresetList(", ", " und ");
                return std::nullopt;
            }
            SetFixedSize(command.options, preset->width, preset->height);
        } else if (name == "--pixels") {
            const auto pair = SidePair(value, 1000000);
            if (!pair) {
                error = "--pixels erwartet B:H, z. B. 800:600 oder 800:";
                return std::nullopt;
            }
            SetPixelSize(command.options, pair->first, pair->second);
        } else if (name == "--percent") {
            const auto pair = SidePair(value, 100000);
            if (!pair) {
                error = "--percent erwartet B:H, z. B. 50:50 oder 50:";
                return std::nullopt;
            }
            SetPercentSize(command.options, pair->first, pair->second);
        } else if (name == "--quality") {
            const auto quality = StrictNumber(value, 0, MaxQuality);
            if (!quality) {
                error = "--quality erwartet eine Zahl von 0 bis " + std::to_string(MaxQuality);
                return std::nullopt;
            }
            command.options.jpegQuality = static_cast<std::int8_t>(*quality);
        } else if (name == "--prefix") {
            command.prefix = value;
        } else if (name == "--files-from") {
            if (value.empty()) {
                error = "--files-from braucht eine LISTE (- für die Standardeingabe)";
                return std::nullopt;
            }
            command.filesFrom = value;
        } else if (name == "--target") {
            command.targetName = value;
        } else if (name == "--jobs") {
            const auto jobs = StrictNumber(value, 1, 64);
            if (!jobs) {
                error = "--jobs erwartet eine Zahl von 1 bis 64";
                return std::nullopt;
            }
            command.jobs = *jobs;
        } else if (name == "--memory") {
            const auto megabytes = StrictNumber(value, 8, 1 << 20);
            if (!megabytes) {
                error = "--memory erwartet Megabytes von 8 bis 1048576";
                return std::nullopt;
            }
            command.memoryBytes = static_cast<std::uint64_t>(*megabytes) << 20;
        }
    }
    if (!command.filesFrom.empty() && !command.folder.empty()) {
        error = "ORDNER und --files-from schließen sich aus";
        return std::nullopt;
    }
    if (command.filesFrom.empty() && command.nulSeparated) {
        error = "-0 gilt nur mit --files-from";
        return std::nullopt;
    }
    if (command.folder.empty() && command.filesFrom.empty()) {
        error = "kein ORDNER angegeben";
        return std::nullopt;
    }
    return command;
}
