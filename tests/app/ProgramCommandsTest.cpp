// Commands that reach their classes by name only (menu items, buttons,
// delegate messages), each from a source file whose code nothing names
// directly: the upgrade tool and krtool carry the command's code (read off the
// programs by nm), and, linked as the programs are, the class answers the
// selector.
#include "platform/Foundation/NSObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

struct Command {
    const char *className, *selector, *member;
};

const Command kCommands[] = {
    {"BatchChangeSheets", "changeType:", "BatchChangeSheets::changeType"},
    {"SetTitleText", "switchChanged:", "SetTitleText::switchChanged"},
    {"ArchiveController", "showDesktop:", "ArchiveController::showDesktop"},
    {"ArchiveController", "sendToDiscora:", "ArchiveController::sendToDiscora"},
    {"ArchiveController", "createRollFromSelection:", "ArchiveController::createRollFromSelection"},
    {"ArchiveController", "hideFlaggedPhotos:", "ArchiveController::hideFlaggedPhotos"},
    {"ArchiveController", "invokeNetService:", "ArchiveController::invokeNetService"},
    {"ArchiveController", "ChangeNewObjectPopup:", "ArchiveController::ChangeNewObjectPopup"},
    {"ArchiveController", "printDocument:", "ArchiveController::printDocument"},
    {"ArchiveController", "sendToSabrix:", "ArchiveController::sendToSabrix"},
    {"KRBookController", "makeCardHorizontal:", "KRBookController::makeCardHorizontal"},
    {"KRBookController", "printBook:", "KRBookController::printBook"},
    {"KRDetailHeaderView", "inlineEditorAction:", "KRDetailHeaderView::inlineEditorAction"},
    {"ImportSheet", "yes:", "ImportSheet::yes"},
    {"LocationAssignmentController", "performSearchAction:", "LocationAssignmentController::performSearchAction"},
    {"LocationMapPopupView", "toggleSize:", "LocationMapPopupView::toggleSize"},
    {"DBRepairPrompt", "repairOptionChanged:", "DBRepairPrompt::repairOptionChanged"},
    {"TBSonviaMediaManager", "loadData", "TBSonviaMediaManager::loadData"},
    {"KRToolTipView", "_frameChanged:", "KRToolTipView::_frameChanged"},
};

// The program's defined functions, as "Class::member" (arguments left out).
std::set<std::string> definedFunctions(const char *program)
{
    std::set<std::string> names;
    const std::string command = std::string("timeout 120 nm -C --defined-only '") + program + "' 2>/dev/null";
    FILE *p = ::popen(command.c_str(), "r");
    if (!p)
        return names;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        const size_t type = s.find(' ', s.find(' ') + 1);  // "address T name"
        if (type == std::string::npos || type < 2 || (s[type - 1] != 'T' && s[type - 1] != 't'))
            continue;
        std::string name = s.substr(type + 1);
        name = name.substr(0, name.find('('));
        while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
            name.pop_back();
        names.insert(name);
    }
    ::pclose(p);
    return names;
}

TEST(ProgramCommandsTest, TheProgramsCarryEveryCommandReachedOnlyByName)
{
    for (const char *program : {KR_UPGRADE_TOOL, KR_KRTOOL}) {
        const std::set<std::string> names = definedFunctions(program);
        ASSERT_GT(names.size(), 1000u) << program << ": nm read nothing";
        for (const Command &c : kCommands)
            EXPECT_TRUE(names.count(c.member)) << program << " lacks " << c.member;
    }
}

TEST(ProgramCommandsTest, LinkedAsTheProgramsAreTheClassesAnswerTheirCommands)
{
    for (const Command &c : kCommands) {
        NSClass *cls = NSClassFromString(c.className);
        ASSERT_NE(cls, nullptr) << c.className;
        EXPECT_TRUE(cls->instancesRespondToSelector(SEL(c.selector))) << c.className << " " << c.selector;
    }
}

}  // namespace
