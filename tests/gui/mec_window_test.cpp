// The MEC mode in the window program: choosing "MEC JTAG" with the example
// chip list shows TForm_MEC and the chip box; picking a chip fills the region
// box; "Check connection" reports the simulated chip.
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include "tests/gui/gui_fixture.h"

namespace zjig::test {

// Has one test slot, and it drives a whole program instance through the MEC JTAG mode as a user
// would.
class MecWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the test function, so the application is prepared before any GuiProgram is
    // built.
    void initTestCase() { PrepareApplication(*qApp); }
    void modeShowsTheSolderingWindowAndTheChipList();
};

void MecWindowTest::modeShowsTheSolderingWindowAndTheChipList() {
    GuiProgram g;
    {
        // The chip list goes into the program's data folder before the mode is chosen, so the MEC
        // mode reads these three chips; the inner block closes the file so the text is on disk
        // first.
        QFile list(g.dir.filePath("MEC settings.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(
            "CHIP=TEST-A FLASH_start=0 FLASH_size_bytes=0x40000 INFO_start=0x40000 "
            "INFO_size_bytes=0x1000\r\n"
            "CHIP=TEST-B FLASH_start=0 FLASH_size_bytes=0x20000\r\n"
            "CHIP=TEST-C FLASH_start=0 FLASH_size_bytes=0x800\r\n");
    }
    auto* selector = g.Find<QComboBox>("CBox_Selector");
    GuiProgram::UserPicks(selector, selector->findText("MEC JTAG"));
    g.Settle();
    QVERIFY(g.mec->isVisible());
    auto* chips = g.Find<QComboBox>("ComboBox_MEC_CHIP");
    auto* regions = g.Find<QComboBox>("ComboBox_MEC_flash_info");
    QVERIFY(chips->isEnabled());
    // Three chips plus the leading "Select chip" prompt give four entries.
    QCOMPARE(chips->count(), 4);
    QCOMPARE(chips->itemText(0), QString("Select chip"));
    QVERIFY(!regions->isEnabled());

    GuiProgram::UserPicks(chips, 1);
    g.Settle();
    QVERIFY(regions->isEnabled());
    // Picking TEST-A, the first chip, fills the region box with three entries; it is the only chip
    // declaring both a FLASH and an INFO region, and "FLASH + INFO" is the second entry.
    QCOMPARE(regions->count(), 3);
    QCOMPARE(regions->itemText(1), QString("FLASH + INFO"));
    GuiProgram::UserPicks(regions, 2);
    g.Settle();
    // The region pick must reach the form model, not only the widget.
    QCOMPARE(g.p().form.ItemIndex("ComboBox_MEC_flash_info"), 2);

    // Going back to the prompt entry empties the region box and disables it again.
    GuiProgram::UserPicks(chips, 0);
    g.Settle();
    QVERIFY(!regions->isEnabled());
    QCOMPARE(regions->count(), 0);

    g.Find<QPushButton>("BitBtn_CheckConn")->click();
    g.Settle();
    // The whole log is the failure message, so a mismatch shows what the simulated chip reported.
    QVERIFY2(g.LogText().contains("REG FF390Ch -> 00000000h"), qPrintable(g.LogText()));
    QVERIFY(g.LogText().contains("--> Erase and Write boot allowed."));
}

}  // namespace zjig::test

QTEST_MAIN(zjig::test::MecWindowTest)
#include "mec_window_test.moc"
