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
        // Separators go before every label but the first, and the one before the last label is
        // `last`: three labels A, B and C with ", " and " und " give "A, B und C", while a single
        // preset gives its label alone.
        if (i > 0)
            list += i + 1 == SizePresets.size() ? last : between;
        list += SizePresets[i].text;
    }
    return list;
}

// A whole number from `low` to `high`, all of the text.
std::optional<int> StrictNumber(std::string_view text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes an optional minus and decimal digits only, with no leading '+' or spaces,
    // and sets `ec` when there are no digits or the number overflows int.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // `ptr != end` refuses trailing text: "12a" parses as 12 but stops before 'a', so it is
    // refused. "007" is taken as 7, and "-5" with `low` 0 fails only the range check, which
    // includes both bounds.
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// "W:H" where either side may be empty (then 0); nothing when malformed or both are empty.
std::optional<std::pair<int, int>> SidePair(std::string_view text, int high) {
    // The text is split at its first colon, so in "800:600:1" the height side "600:1" has a second
    // colon and is refused by StrictNumber.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view w = text.substr(0, colon);
    const std::string_view h = text.substr(colon + 1);
    if (w.empty() && h.empty())
        return std::nullopt;
    // An empty side becomes 0, but a written side must be at least 1. So "800:" gives (800, 0) and
    // ":600" gives (0, 600), while "0:600" is refused.
    const std::optional<int> width = w.empty() ? std::optional<int>(0) : StrictNumber(w, 1, high);
    const std::optional<int> height = h.empty() ? std::optional<int>(0) : StrictNumber(h, 1, high);
    if (!width || !height)
        return std::nullopt;
    return std::pair{*width, *height};
}

// Limits of the numbers the options take.
constexpr int MaxPixels = 1000000;
constexpr int MaxPercent = 100000;
constexpr int MaxJobs = 64;
constexpr int MinMemoryMegabytes = 8;
// 1 << 20 megabytes is 1048576 MB, which SetMemory shifts by another 20 bits into 2^40 bytes, so
// it needs the 64-bit result there.
constexpr int MaxMemoryMegabytes = 1 << 20;

using Kind = BatchOptionKind;

// Stores the message and returns false, so each setter can refuse with a single `return
// Refuse(...)`.
bool Refuse(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

// What each option does to the command; false with `error` set when the value is not taken (the
// parser puts the option's name before it).
bool SetPreset(BatchCommand& command, const std::string& value, std::string& error) {
    // FindPreset gives null for a label it does not know, and the message then names every preset
    // label.
    const SizePreset* preset = FindPreset(value);
    if (!preset)
        return Refuse(error, "kennt nur " + PresetList(", ", " und "));
    SetFixedSize(command.options, preset->width, preset->height);
    return true;
}

bool SetPixels(BatchCommand& command, const std::string& value, std::string& error) {
    // Each side is 1 to MaxPixels, or empty for 0; the pair goes to SetPixelSize unchanged.
    const auto pair = SidePair(value, MaxPixels);
    if (!pair)
        return Refuse(error, "erwartet B:H, z. B. 800:600 oder 800:");
    SetPixelSize(command.options, pair->first, pair->second);
    return true;
}

bool SetPercent(BatchCommand& command, const std::string& value, std::string& error) {
    // The same B:H form as --pixels, with sides up to MaxPercent; an empty side reaches
    // SetPercentSize as 0.
    const auto pair = SidePair(value, MaxPercent);
    if (!pair)
        return Refuse(error, "erwartet B:H, z. B. 50:50 oder 50:");
    SetPercentSize(command.options, pair->first, pair->second);
    return true;
}

// A Flag option gets an empty value, which it ignores.
bool SetRaw(BatchCommand& command, const std::string&, std::string&) {
    command.options.scaleMode = image::ScaleMode::Raw;
    return true;
}

bool SetNoOrientation(BatchCommand& command, const std::string&, std::string&) {
    command.options.keepOrientation = 0;
    return true;
}

bool SetQuality(BatchCommand& command, const std::string& value, std::string& error) {
    // The range check bounds the level to 0..MaxQuality before it is narrowed to std::int8_t.
    const auto level = StrictNumber(value, 0, MaxQuality);
    if (!level)
        return Refuse(error, "erwartet eine Zahl von 0 bis " + std::to_string(MaxQuality));
    command.options.jpegQuality = static_cast<std::int8_t>(*level);
    return true;
}

bool SetPrefix(BatchCommand& command, const std::string& value, std::string&) {
    // Any text is taken here, even an empty one; the caller checks the prefix against the file
    // system's name rules only before a run.
    command.prefix = value;
    return true;
}

bool SetTarget(BatchCommand& command, const std::string& value, std::string&) {
    command.targetName = value;
    return true;
}

bool SetJobs(BatchCommand& command, const std::string& value, std::string& error) {
    // 0 is refused here, so the command's default of 0 (one job per core) is reached only by
    // leaving --jobs out.
    const auto jobs = StrictNumber(value, 1, MaxJobs);
    if (!jobs)
        return Refuse(error, "erwartet eine Zahl von 1 bis " + std::to_string(MaxJobs));
    command.jobs = *jobs;
    return true;
}

bool SetMemory(BatchCommand& command, const std::string& value, std::string& error) {
    const auto megabytes = StrictNumber(value, MinMemoryMegabytes, MaxMemoryMegabytes);
    if (!megabytes)
        return Refuse(error, "erwartet Megabytes von " + std::to_string(MinMemoryMegabytes) +
                                 " bis " + std::to_string(MaxMemoryMegabytes));
    // The widening comes before the shift so the top value does not overflow int: 8 MB becomes 8
    // << 20 = 8388608 bytes, and 1048576 MB becomes 2^40.
    command.memoryBytes = static_cast<std::uint64_t>(*megabytes) << 20;
    return true;
}

bool SetFilesFrom(BatchCommand& command, const std::string& value, std::string& error) {
    // "-" is taken and means standard input to the caller; only an empty name is refused.
    if (value.empty())
        return Refuse(error, "braucht eine LISTE (- für die Standardeingabe)");
    command.filesFrom = value;
    return true;
}

bool SetNull(BatchCommand& command, const std::string&, std::string&) {
    // Whether -0 makes sense without --files-from is checked only after all arguments, in
    // CheckCombination.
    command.nulSeparated = true;
    return true;
}

bool SetJson(BatchCommand& command, const std::string&, std::string&) {
    command.json = true;
    return true;
}

bool SetVersion(BatchCommand& command, const std::string&, std::string&) {
    // --version and --help are Answer options: the parser returns right after applying them.
    command.version = true;
    return true;
}

bool SetHelp(BatchCommand& command, const std::string&, std::string&) {
    command.help = true;
    return true;
}

std::vector<BatchOption> MakeOptions() {
    // The fields are name, alias, aliasInHelp, kind, choosesSize, value, help and apply. Only
    // --preset, --pixels and --percent choose the size. --help's alias "-h" is accepted but not
    // shown in the help, whereas "-0" is shown.
    return {
        {"--preset", "", false, Kind::Valued, true, PresetList("|", "|"),
         "feste Größe (Vorgabe " + std::string(SizePresets[DefaultPreset].text) + ")", SetPreset},
        {"--pixels", "", false, Kind::Valued, true, "B:H",
         "Größe in Pixeln; eine Seite darf leer sein", SetPixels},
        {"--percent", "", false, Kind::Valued, true, "B:H",
         "Größe in Prozent; eine leere Seite gilt wie die andere", SetPercent},
        {"--raw", "", false, Kind::Flag, false, "", "ohne Kantenglättung", SetRaw},
        {"--no-orientation", "", false, Kind::Flag, false, "",
         "Seitenverhältnis nicht retten (Ziel nicht drehen)", SetNoOrientation},
        {"--quality", "", false, Kind::Valued, false, "0.." + std::to_string(MaxQuality),
         "JPEG-Qualität (Vorgabe " + std::to_string(DefaultQuality) + ")", SetQuality},
        {"--prefix", "", false, Kind::Valued, false, "TEXT",
         "Zeichenfolge vor Dateinamen (Vorgabe " + std::string(DefaultPrefix) + ")", SetPrefix},
        {"--target", "", false, Kind::Valued, false, "NAME",
         "Name des Zielverzeichnisses im ORDNER (Vorgabe " + std::string(DefaultTargetDir) + ")",
         SetTarget},
        {"--jobs", "", false, Kind::Valued, false, "N",
         "Bilder gleichzeitig (Vorgabe: einer je Kern)", SetJobs},
        {"--memory", "", false, Kind::Valued, false, "MB",
         "Arbeitsspeicher für alle Bilder zusammen (Vorgabe: ein\n"
         "Viertel des Hauptspeichers, höchstens " +
             std::to_string(DefaultMemoryCapMegabytes) +
             "); ein Bild, das\n"
             "allein mehr braucht, wird nicht gelesen (zu groß)",
         SetMemory},
        {"--files-from", "", false, Kind::Valued, false, "LISTE",
         "statt eines Ordners die Bilder der LISTE, ein Pfad je Zeile\n"
         "(- liest die Standardeingabe); jede Kopie kommt in das\n"
         "Zielverzeichnis im Ordner ihres Bildes",
         SetFilesFrom},
        {"--null", "-0", true, Kind::Flag, false, "",
         "die Pfade der LISTE enden mit einem NUL-Byte (find -print0)", SetNull},
        {"--json", "", false, Kind::Flag, false, "",
         "je Datei eine Zeile JSON auf die Standardausgabe", SetJson},
        {"--version", "", false, Kind::Answer, false, "",
         "Name und Version, dazu die der Bildbibliotheken", SetVersion},
        {"--help", "-h", false, Kind::Answer, false, "", "diese Hilfe", SetHelp},
    };
}

// The column where --help starts the options' texts; a longer label gets three spaces instead.
constexpr std::size_t HelpTextColumn = 22;

std::string HelpLines(const BatchOption& option) {
    // The label is two spaces, the alias when it is shown, the name and the value. It is padded to
    // HelpTextColumn only while at least two spaces remain: "  --raw" has 7 characters and gets 15
    // spaces, while a label of 21 or more characters gets three spaces.
    std::string lines = "  ";
    if (option.aliasInHelp)
        lines += std::string(option.alias) + ", ";
    lines += option.name;
    if (!option.value.empty())
        lines += " " + option.value;
    lines += lines.size() + 2 <= HelpTextColumn ? std::string(HelpTextColumn - lines.size(), ' ')
                                                : std::string(3, ' ');
    // After each line break in the help text, the next line is indented to HelpTextColumn so it
    // lines up under the first.
    for (const char c : option.help) {
        lines += c;
        if (c == '\n')
            lines += std::string(HelpTextColumn, ' ');
    }
    return lines + "\n";
}

// The option that `arg` names, with its value when written as "--name=value".
struct Named {
    // Points into the table of BatchOptions(), a static vector, so it stays valid; null when
    // nothing matched.
    const BatchOption* option = nullptr;
    std::optional<std::string> inlineValue;
};

// An exact match of the name, or of a non-empty alias, has no inline value. Only Valued options
// split at the '=' right after the full name: "--jobs=4" gives "4", and "--jobs=" gives an empty
// value that SetJobs then refuses. "--raw=1" and "--presetX" match nothing.
Named FindOption(const std::string& arg) {
    for (const BatchOption& option : BatchOptions()) {
        if (arg == option.name || (!option.alias.empty() && arg == option.alias))
            return {&option, std::nullopt};
        if (option.kind == Kind::Valued && arg.size() > option.name.size() &&
            arg.compare(0, option.name.size(), option.name) == 0 && arg[option.name.size()] == '=')
            return {&option, arg.substr(option.name.size() + 1)};
    }
    return {};
}

// "--preset, --pixels, --percent": the options that choose the size, of which one may be given.
std::string SizeOptionNames() {
    // Joins, in table order, the names of the options marked choosesSize, for the message about
    // giving more than one.
    std::string names;
    for (const BatchOption& option : BatchOptions()) {
        if (option.choosesSize)
            names += (names.empty() ? "" : ", ") + std::string(option.name);
    }
    return names;
}

// After "--" every argument is an operand. So are an empty argument and a lone "-"; anything else
// starting with '-' is an option. "--" itself therefore reaches the parser's check for it, and a
// second "--" becomes an operand.
bool IsOperand(const std::string& arg, bool optionsEnded) {
    return optionsEnded || arg.empty() || arg[0] != '-' || arg == "-";
}

// Options and operands that each make sense alone but not together.
bool CheckCombination(const BatchCommand& command, std::string& error) {
    // The order decides the message: both sources given comes first, then -0 without a list, then
    // no source at all.
    if (!command.filesFrom.empty() && !command.folder.empty())
        return Refuse(error, "ORDNER und --files-from schließen sich aus");
    if (command.filesFrom.empty() && command.nulSeparated)
        return Refuse(error, "-0 gilt nur mit --files-from");
    if (command.folder.empty() && command.filesFrom.empty())
        return Refuse(error, "kein ORDNER angegeben");
    return true;
}

}  // namespace

const std::vector<BatchOption>& BatchOptions() {
    // Built once, on first use, as a function-local static, and then shared by the parser, the
    // help text and FindOption.
    static const std::vector<BatchOption> options = MakeOptions();
    return options;
}

std::string BatchUsage() {
    // The usage text is the call forms, one HelpLines entry per option in table order, and the
    // exit codes that main returns.
    std::string usage =
        "Aufruf: pixelquetscher-batch [Optionen] ORDNER\n"
        "        pixelquetscher-batch [Optionen] --files-from LISTE\n"
        "Verkleinert jedes JPG-, PNG- und BMP-Bild des Ordners in einen Unterordner;\n"
        "HEIC-, HEIF-, AVIF-, WebP- und TIFF-Bilder werden dabei als JPG geschrieben.\n"
        "\n";
    for (const BatchOption& option : BatchOptions())
        usage += HelpLines(option);
    return usage +
           "\n"
           "Rückgabe: 0 alle Bilder vollständig geschrieben, 1 nicht alle, 2 falscher Aufruf.\n";
}

std::optional<BatchCommand> ParseBatchArgs(const std::vector<std::string>& args,
                                           std::string& error) {
    BatchCommand command;
    // Shared by all three size options, so "--preset X --pixels 1:1" fails on the second one.
    bool sizeGiven = false;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (IsOperand(arg, optionsEnded)) {
            // A second operand is refused; the folder is kept as given and made absolute only by
            // the caller.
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
        const Named named = FindOption(arg);
        if (!named.option) {
            error = "unbekannte Option " + arg;
            return std::nullopt;
        }
        const BatchOption& option = *named.option;
        // Stays empty for flags and answers, which ignore their value.
        std::string value;
        if (named.inlineValue) {
            value = *named.inlineValue;
        } else if (option.kind == Kind::Valued) {
            if (i + 1 >= args.size()) {
                error = std::string(option.name) + " braucht einen Wert";
                return std::nullopt;
            }
            // The next argument is taken even if it starts with '-' ("--prefix -x" sets the prefix
            // "-x"), and `i` is advanced so it is not read again.
            value = args[++i];
        }
        // The conflict is checked before the value, so a second size option fails even when its
        // value is also bad.
        if (option.choosesSize) {
            if (sizeGiven) {
                error = "nur eine der Optionen " + SizeOptionNames();
                return std::nullopt;
            }
            sizeGiven = true;
        }
        if (!option.apply(command, value, error)) {
            // The setter's message follows the option's name, for example "--jobs erwartet eine
            // Zahl von 1 bis 64".
            error = std::string(option.name) + " " + error;
            return std::nullopt;
        }
        // An answer ends parsing at once. Later arguments are ignored and CheckCombination is
        // skipped, so "--help" needs no folder. Errors in arguments before it still stop the
        // parse.
        if (option.kind == Kind::Answer)
            return command;
    }
    if (!CheckCombination(command, error))
        return std::nullopt;
    return command;
}
