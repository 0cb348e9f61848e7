#include "cli/command_line.h"

#include <iostream>

#include <CLI/CLI.hpp>

#include "core/setting_texts.h"
#include "kopirel_version.h"

namespace kopirel {
namespace {

constexpr std::size_t kFooterWidth = 96;

const char* const kHomeHelp =
    "The program's home (options/ and the kept list) is KOPIREL_HOME; else, for an installed\n"
    "program, $XDG_DATA_HOME/kopirel (~/.local/share/kopirel); else the executable's folder.\n";

// "NAME=VALUE for --set:" and the settings of the table, a few to a line.
std::string settingsFooter() {
    std::string footer = "NAME=VALUE for --set:";
    bool rules = false;
    // Starting with a full line makes the first entry break onto a new line below the heading.
    std::size_t column = kFooterWidth;
    for (const SettingTextHelp& help : settingTextHelp()) {
        // The heading appears once, before the first seller's rule. This relies on the table
        // listing the rules last: a page setting that followed a rule would land under this
        // heading.
        if (help.sellerRule && !rules) {
            footer += "\nseller's rules:";
            rules = true;
            column = kFooterWidth;
        }
        const std::string entry = std::string(help.name) + "=" + help.values;
        // Two blanks precede each entry. At column 32 an entry of 70 characters would reach 104,
        // beyond 96, so it starts a new line and leaves the column at 72. An entry wider than the
        // limit is still printed, alone on its line.
        if (column + 2 + entry.size() > kFooterWidth) {
            footer += "\n";
            column = 0;
        }
        footer += "  " + entry;
        column += 2 + entry.size();
    }
    return footer;
}

// --onsale and --instock: where this upload puts the items, in place of the approve-status
// setting; with `needs`, only together with that option.
void addApproveStatusFlags(CLI::App& command, Arguments& args, CLI::Option* needs) {
    // The callbacks run only when their flag is given, so with neither flag args.onsale stays
    // empty and the setting decides.
    CLI::Option* onsale = command.add_flag_callback(
        "--onsale", [&args] { args.onsale = true; },
        "put the items on sale at once for this upload (setting approve-status)");
    CLI::Option* instock = command.add_flag_callback(
        "--instock", [&args] { args.onsale = false; },
        "put the items in the warehouse for this upload (setting approve-status)");
    onsale->excludes(instock);
    if (needs) {
        onsale->needs(needs);
        instock->needs(needs);
    }
}

// --answers FILE: the answers to categories' questions, kept in the home for this and later uploads.
void addAnswersOption(CLI::App& command, Arguments& args, CLI::Option* needs) {
    CLI::Option* answers = command.add_option(
        "--answers", args.answers,
        "the answers to categories' required fields (JSON; the NAME.upload-questions.json an upload "
        "wrote, its values filled in), kept in the home for later uploads");
    answers->type_name("FILE");
    if (needs) answers->needs(needs);
}

}  // namespace

std::optional<ConsoleOutcome> parseCommandLine(int argc, char** argv, Arguments& args) {
    CLI::App cli{"kopirel-cli: collects marketplace items into a list and writes the upload package",
                 "kopirel-cli"};
    cli.set_version_flag("--version", std::string("kopirel-cli V") + kKopirelVersion);
    cli.footer(kHomeHelp + exitCodesHelp());
    cli.require_subcommand(1);

    CLI::App* add =
        cli.add_subcommand("add", "add one item, or the items of a shop category or a whole shop");
    add->add_option("--mode", args.mode, "what the address names")
        ->required()
        ->check(CLI::IsMember({"item", "category", "store"}));
    std::string pages;
    add->add_option("--pages", pages, "the listing pages to read when there are more than 35")
        ->type_name("FROM-TO")
        ->check(CLI::Validator(
            [](std::string& value) {
                return value.find('-') == std::string::npos ? "--pages takes FROM-TO" : "";
            },
            ""));
    add->add_option("ADDRESS", args.address, "the item, category or shop address")->required();

    cli.add_subcommand("list", "show the item list");
    CLI::App* import = cli.add_subcommand("import", "replace the item list by a list file");
    import->add_option("FILE", args.file, "the list file to read")->required();
    CLI::App* exportList = cli.add_subcommand("export", "save the item list to a list file");
    exportList->add_option("FILE", args.file, "the list file to write")->required();

    CLI::App* package = cli.add_subcommand("package",
                                           "download every listed item and write the data package; Ctrl-C "
                                           "asks whether to package the finished items");
    std::string out, layout, redirect;
    CLI::Option* outOption =
        package->add_option("--out", out, "the CSV file to write (default: on the desktop)");
    CLI::Option* layoutOption = package->add_option("--layout", layout, "the CSV layout for this run only")
                                    ->check(CLI::IsMember({"4", "5"}));
    package->add_flag("--overwrite", args.overwrite, "replace the package file --out names when it exists");
    package->add_option("--on-stop", args.onStop, "the answer to the stop question on Ctrl-C")
        ->check(CLI::IsMember({"yes", "no", "ask"}));
    CLI::Option* uploadFlag =
        package->add_flag("--upload", args.upload, "then upload the written package to the authorised shop");
    addApproveStatusFlags(*package, args, uploadFlag);
    addAnswersOption(*package, args, uploadFlag);

    CLI::App* authorize = cli.add_subcommand(
        "authorize",
        "authorise your own shop: prints the address to open in a browser, then reads the address the "
        "login page redirected to from standard input (or --redirect)");
    CLI::Option* redirectOption =
        authorize
            ->add_option("--redirect", redirect,
                         "the redirected address of the latest printed authorize address")
            ->type_name("ADDRESS");
    authorize->add_flag("--forget", args.forget, "forget the shop's authorisation")->excludes(redirectOption);

    CLI::App* upload = cli.add_subcommand(
        "upload",
        "upload a data package to the authorised shop; run it again to resume after a failure or a stop");
    addApproveStatusFlags(*upload, args, nullptr);
    addAnswersOption(*upload, args, nullptr);
    upload->add_option("PACKAGE", args.file, "the package's CSV file")->required();

    CLI::App* settings = cli.add_subcommand(
        "settings", "show the configuration page's values and the seller's rules, or change and save them");
    settings->footer(settingsFooter());
    settings->add_option("--set", args.sets, "change one value (repeatable)")->type_name("NAME=VALUE");
    settings
        ->add_option("--title-rule", args.titleRules,
                     "append a title replacement; an empty TO deletes (repeatable)")
        ->type_name("FROM=TO");
    settings->add_flag("--clear-title-rules", args.clearTitleRules,
                       "empty the title replacement table first");

    if (argc <= 1) {
        std::cout << cli.help();
        return ConsoleOutcome::Usage;
    }
    const std::string first = argv[1];
    if (!first.starts_with("-") &&
        cli.get_subcommands([&](CLI::App* sub) { return sub->get_name() == first; }).empty()) {
        std::cerr << "unknown command: " << first << "\nRun with --help for more information.\n";
        return ConsoleOutcome::Usage;
    }
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e) == 0 ? ConsoleOutcome::Done : ConsoleOutcome::Usage;
    } catch (const CLI::CallForVersion& e) {
        return cli.exit(e) == 0 ? ConsoleOutcome::Done : ConsoleOutcome::Usage;
    } catch (const CLI::ParseError& e) {
        cli.exit(e);
        return ConsoleOutcome::Usage;
    }
    args.command = cli.get_subcommands().front()->get_name();
    if (!pages.empty()) {
        const auto dash = pages.find('-');
        args.pages = std::make_pair(pages.substr(0, dash), pages.substr(dash + 1));
    }
    if (outOption->count() > 0) args.out = out;
    if (layoutOption->count() > 0) args.layout = layout;
    if (redirectOption->count() > 0) args.redirect = redirect;
    return std::nullopt;
}

}  // namespace kopirel
