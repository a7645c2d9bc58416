// What the sample manual holds: its outline, builds and tags.
#include "app/samples/SampleManual.h"

namespace mlr::sample {

namespace {
// The code that writes the pages tests a topic's kind against a plain 0, so this value has to stay
// 0 for a topic to get contents. It is also the default of the kind field, which is why nearly all
// rows leave it out.
constexpr int Normal = 0;  // tkNormal
// A topic of this kind gets no contents, and its neighbours leave it out of their "See also"
// links. "Beta: Cloud synchronisation" comes right after the one such row, so the only neighbour
// its page links to is "Legal notices".
constexpr int Link = 2;    // tkLinkUrl
// Equal to the field's default; it is spelled out only where a row must go on to the URL, which
// comes after the visibility.
constexpr int InToc = 0;   // tvVisible
// Visibility does not affect the contents: a normal topic with this value still gets its page and
// is still linked from its neighbours.
constexpr int NotInToc = 1; // tvHiddenInToc
} // namespace

// The list is built on the first call and shared by later ones, so references to its rows stay
// valid while the program runs. A row's position is also its index into the topic ids passed to
// WriteTopicContents, so both must keep the same order and length.
const std::vector<SampleTopic>& SampleTopics()
{
    // Fields are filled by position and missing ones at the end take their defaults: "Concepts"
    // stops after its help context and so has no keywords or tags. Depth places a row under the
    // nearest earlier row that is one level up, as "Installing on Windows" (2) goes under
    // "Installing Harbor Ledger" (1). The page writer links to rows 0 and 3 by number, so "Welcome
    // to Harbor Ledger" and "Getting started" must keep those places. It also picks extra contents
    // by help id, such as "welcome" or "faq"; renaming one drops them without an error.
    static const std::vector<SampleTopic> topics = {
        {0, "Welcome to Harbor Ledger", "welcome", 1000, "Harbor Ledger;overview"},
        {1, "What's new in version 4", "whats-new", 1010, "Harbor Ledger/new features;release notes"},
        {1, "About this guide", "about-this-guide", 1020, "conventions"},

        {0, "Getting started", "getting-started", 2000, "getting started"},
        {1, "System requirements", "system-requirements", 2010, "installation/requirements"},
        {1, "Installing Harbor Ledger", "installing", 2100, "installation"},
        {2, "Installing on Windows", "installing-windows", 2110, "installation/Windows"},
        {2, "Installing on macOS", "installing-macos", 2120, "installation/macOS"},
        {2, "Installing on Linux", "installing-linux", 2130, "installation/Linux"},
        {2, "Silent installation for administrators", "installing-silent", 2140, "installation/silent;administrators",
         "internal"},
        {1, "Activating your licence", "activating-licence", 2200, "licence/activation"},
        {1, "Creating your first company file", "first-company-file", 2300, "company files/creating;getting started"},
        {1, "A tour of the main window", "main-window-tour", 2400, "main window;getting started"},

        {0, "Concepts", "concepts", 3000},
        {1, "Company files", "company-files", 3010, "company files"},
        {1, "The chart of accounts", "chart-of-accounts", 3020, "accounts/chart of accounts"},
        {1, "Customers and vendors", "customers-and-vendors", 3030, "customers;vendors"},
        {1, "Invoices, bills and payments", "invoices-bills-payments", 3040, "invoices;bills;payments"},
        {1, "Tax codes", "tax-codes", 3050, "tax codes;VAT"},
        {1, "Users and permissions", "users-and-permissions", 3060, "users/permissions;administrators"},

        {0, "Everyday tasks", "tasks", 4000},
        {1, "Setting up a company", "setting-up-company", 4100, "company files/setting up"},
        {2, "Building the chart of accounts", "building-chart", 4110, "accounts/chart of accounts"},
        {2, "Importing opening balances", "importing-balances", 4120, "accounts/opening balances;import"},
        {1, "Invoicing", "invoicing", 4200, "invoices"},
        {2, "Creating an invoice", "creating-invoice", 4210, "invoices/creating"},
        {2, "Sending invoices by e-mail", "sending-invoices", 4220, "invoices/e-mail;e-mail"},
        {2, "Recording a customer payment", "recording-payment", 4230, "payments/recording;customers"},
        {1, "Reconciling a bank account", "reconciling-bank", 4300, "bank accounts/reconciling"},
        {1, "Running reports", "running-reports", 4400, "reports"},
        {2, "Profit and loss", "report-profit-loss", 4410, "reports/profit and loss"},
        {2, "Balance sheet", "report-balance-sheet", 4420, "reports/balance sheet"},
        {2, "Aged receivables", "report-aged-receivables", 4430, "reports/aged receivables;customers"},
        {1, "Backing up and restoring", "backup-restore", 4500, "backup;company files/restoring"},

        {0, "Reference", "reference", 5000},
        {1, "Menus", "menus", 5100, "menus"},
        {2, "File menu", "menu-file", 5110, "menus/File"},
        {2, "Edit menu", "menu-edit", 5120, "menus/Edit"},
        {2, "Reports menu", "menu-reports", 5130, "menus/Reports;reports"},
        {1, "Keyboard shortcuts", "keyboard-shortcuts", 5200, "keyboard shortcuts"},
        {1, "Command-line options", "command-line", 5300, "command line;administrators", "internal"},
        {1, "Import file formats", "import-formats", 5400, "import/file formats"},
        {1, "Glossary", "glossary", 5500, "glossary"},

        {0, "Troubleshooting", "troubleshooting", 6000, "troubleshooting"},
        {1, "Harbor Ledger does not start", "ts-does-not-start", 6010, "troubleshooting/start-up"},
        {1, "A company file is locked", "ts-file-locked", 6020, "troubleshooting/locked files;company files/locked"},
        {1, "Printing problems", "ts-printing", 6030, "troubleshooting/printing;printing"},
        {1, "Error messages", "ts-error-messages", 6040, "troubleshooting/error messages"},

        {0, "Frequently asked questions", "faq", 7000, "FAQ"},
        {1, "Can several people work on one company file?", "faq-multi-user", 7010, "FAQ;users"},
        {1, "How do I move Harbor Ledger to a new computer?", "faq-new-computer", 7020, "FAQ;backup"},
        {1, "Printing this guide", "printing-this-guide", 7030, "printing", "print"},
        {1, "Contact support online", "contact-support", 7040, "support", "online", Link, InToc,
         "https://support.harborledger.example/contact"},

        {0, "Beta: Cloud synchronisation", "beta-cloud-sync", 8000, "cloud;Harbor Ledger/new features", "beta"},
        {0, "Legal notices", "legal-notices", 9000, "licence/legal notices", "", Normal, NotInToc},
    };
    return topics;
}

// Built once and shared, like the topic list.
const std::vector<SampleBuild>& SampleBuilds()
{
    // Fields go by position here too, so the code build needs an empty tags string before it can
    // name its template and output. The other rows stop after the tags and take the default
    // template and output folder.
    static const std::vector<SampleBuild> builds = {
        {"chm", "CHM", "online"},
        // The program's own C header template: one help context constant per topic.
        {"code", "Code", "", "C constants", "Code/HarborLedgerHelp.h"},
        {"epub", "EPUB", "print"},
        {"html", "Web", "online;beta"},
        {"mobi", "Kindle", "print"},
        {"pdf", "PDF", "print"},
        {"qthelp", "QtHelp", "online"},
        {"word", "Word", "print;internal"},
    };
    return builds;
}

// Covers each tag name used in the topic and build rows above; a new name used there belongs here
// as well. The list is made anew on each call, so a caller may change its copy.
QStringList SampleTags()
{
    return {QStringLiteral("beta"), QStringLiteral("internal"), QStringLiteral("online"), QStringLiteral("print")};
}

} // namespace mlr::sample
