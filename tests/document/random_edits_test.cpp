// Random sequences of structural edits keep the list well formed, renumbered and in step with
// the schedule's program columns (column k keeps belonging to program k).
#include "document_fixture.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace lumivo {
namespace {

using test::DocFixture;

struct Tracker {
    int next = 0;
    std::map<std::string, char> flagOf; // program name -> its column's character

    std::string fresh(char flag) {
        std::string name = "p" + std::to_string(next++);
        flagOf[name] = flag;
        return name;
    }
};

// Names unnamed programs (new ones, whose column is "0").
void nameNewPrograms(CPrgListDoc& doc, Tracker& t) {
    doc.modifyElements([&t](tagPrgItem& e) {
        if (e.level == LEVEL_PROGRAM && FieldText(e.program.PRGNAME).empty())
            SetFieldText(e.program.PRGNAME, t.fresh('0'));
    });
}

void checkInvariants(const CPrgListDoc& doc, const Tracker& t) {
    const PlayList& list = doc.List();
    ASSERT_FALSE(list.empty());
    ASSERT_TRUE(IsWellFormed(list));
    PlayList renumbered = list;
    EXPECT_FALSE(Renumber(renumbered)) << "position codes are stale";
    const PlaySchedule& s = doc.Schedule();
    const int programs = CountPrograms(list);
    ASSERT_EQ(s.programCount(), programs);
    ASSERT_EQ(s.entryCount(), 1);
    ASSERT_TRUE(s.IsValidEntry(0));
    const std::string flags = s.GetScheduleEntryFields(0)->programs;
    int ordinal = 0;
    for (const auto& e : list) {
        if (e.level != LEVEL_PROGRAM) continue;
        const std::string name(FieldText(e.program.PRGNAME));
        ASSERT_TRUE(t.flagOf.count(name)) << name;
        EXPECT_EQ(flags[static_cast<std::size_t>(ordinal)], t.flagOf.at(name)) << name;
        ++ordinal;
    }
    EXPECT_GE(doc.Selection(), -1);
    EXPECT_LT(doc.Selection(), static_cast<int>(list.size()));
}

TEST(RandomEdits, ListAndScheduleStayInStep) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        DocFixture f;
        CPrgListDoc& doc = *f.doc;
        Tracker t;
        std::mt19937 rng(seed);
        const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        doc.Select(0);
        doc.RunCommand(EditCommand::AddProgram);
        doc.Select(0);
        doc.RunCommand(EditCommand::AddProgram);
        // Three programs, the first and the last playing in the schedule's entry.
        int ordinal = 0;
        std::string flags;
        doc.modifyElements([&](tagPrgItem& e) {
            if (e.level != LEVEL_PROGRAM) return;
            const char flag = ordinal++ == 1 ? '0' : '1';
            flags.push_back(flag);
            SetFieldText(e.program.PRGNAME, t.fresh(flag));
        });
        test::giveSchedule(doc, flags);

        int changes = 0;
        for (int step = 0; step < 300; ++step) {
            const std::string before = test::shape(doc.List());
            const int size = static_cast<int>(doc.List().size());
            doc.Select(pick(size + 2) - 1); // now and then nothing or an index outside
            const int op = pick(12);
            const int sel = doc.Selection();
            const tagPrgItem* e = doc.ElementAt(sel);
            switch (op) {
            case 0:
                doc.RunCommand(EditCommand::AddProgram);
                break;
            case 1:
                doc.RunCommand(EditCommand::AddWindow);
                break;
            case 2:
                doc.RunCommand(EditCommand::AddItem);
                break;
            case 3:
                doc.RunCommand(EditCommand::Delete);
                break;
            case 4:
                doc.RunCommand(EditCommand::MoveUp);
                break;
            case 5:
                doc.RunCommand(EditCommand::MoveDown);
                break;
            case 6:
                doc.SetWindowCount(1 + pick(10), nullptr);
                break;
            case 7:
                doc.DeleteElement(pick(size + 1), ContentRelease::Release,
                                  pick(2) == 0 ? Selecting::Select : Selecting::Keep);
                break;
            case 8:
                doc.AddElement(static_cast<PrgLevel>(2 + pick(3)), pick(size + 1) - 1,
                               pick(2) == 0 ? Selecting::Select : Selecting::Keep);
                break;
            case 9: {
                const int programs = CountPrograms(doc.List());
                const bool withData = pick(2) == 0;
                const char replaced = e && e->level == LEVEL_PROGRAM
                                          ? t.flagOf[std::string(FieldText(e->program.PRGNAME))]
                                          : '?';
                if (doc.CopyProgramFrom(pick(programs + 1), withData) && withData) {
                    // The copy carries the source's name but the replaced program's column.
                    doc.modifyElement(doc.Selection(), [&](tagPrgItem& p) {
                        SetFieldText(p.program.PRGNAME, t.fresh(replaced));
                    });
                }
                break;
            }
            case 10: {
                PlayList loaded = NewPlayList(doc.CurrentScreen());
                if (pick(2)) {
                    PlayList more = NewPlayList(doc.CurrentScreen());
                    loaded.insert(loaded.end(), more.begin(), more.end());
                }
                const char replaced = e && e->level == LEVEL_PROGRAM
                                          ? t.flagOf[std::string(FieldText(e->program.PRGNAME))]
                                          : '?';
                if (doc.ReplaceProgramWithList(loaded))
                    doc.modifyElement(doc.Selection(), [&](tagPrgItem& p) {
                        SetFieldText(p.program.PRGNAME, t.fresh(replaced));
                    });
                break;
            }
            case 11:
                doc.ChangeItemKind(
                    std::vector<ActType>{ACT_IMAGE, ACT_CLOCK, ACT_TEXT, ACT_RICHTEXT,
                                         ACT_TEMPERATURE}[static_cast<size_t>(pick(5))],
                    "/m/a.png");
                break;
            }
            nameNewPrograms(doc, t);
            if (test::shape(doc.List()) != before) ++changes;
            ASSERT_NO_FATAL_FAILURE(checkInvariants(doc, t)) << "step " << step << " op " << op;
        }
        EXPECT_GT(changes, 60); // the sequence really edits
    }
}

} // namespace
} // namespace lumivo
