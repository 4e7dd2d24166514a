// The result list: documents handed to the dialog as the worker hands them (the XML text, then
// SCAN_XML_READY), the rows it shows, the unit rule and the identification fields.
#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QTableView>
#include <QTest>

#include "app/gui/drawn_resources.h"
#include "app/gui/point_table_model.h"
#include "tests/gui/gui_test_support.h"

namespace app::testing {
namespace {

// Adds one helper to the shared fixture. These tests feed finished XML straight to the dialog, so
// no meter, port or worker thread takes part, and a failure points at the list or the fields.
class ResultListTest : public GuiTest {
  protected:
    // Posts the text and handles it at once, so when this returns the rows and fields already
    // reflect `xml` and the caller can check them on the next line.
    void deliver(ScanDialog& dialog, const std::u16string& xml) {
        dialog.post(scan::SCAN_XML_READY, readingResult(xml));
        // No event loop runs between the lines of a test. Without this call the reading would stay
        // in the queue and the checks would see the earlier rows.
        QCoreApplication::sendPostedEvents(&dialog);
    }
};

// Joins the parts as they are, with no escaping, so callers must pass finished markup with
// entities already written. An empty `slave` gives a document without identification.
std::u16string document(const std::u16string& slave, const std::u16string& records) {
    return u"<MBusData>" + slave + records + u"</MBusData>";
}

// Fills the four fields the tests compare, in the order Id, Manufacturer, Version, Medium.
// ProductName is not among them: its "x" appears in no expected list.
const std::u16string kSlave =
    u"<SlaveInformation><Id>06479587</Id><Manufacturer>ABC</Manufacturer><Version>7</Version>"
    u"<ProductName>x</ProductName><Medium>Heat</Medium></SlaveInformation>";

TEST_F(ResultListTest, HeadersWidthsAndRowPicture) {
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    // The cast is unchecked, so id 1075 must stay a QTableView. The other tests of the list rely
    // on the same id and type.
    auto* list = static_cast<QTableView*>(dialog->dialogItem(1075));
    const char* headers[] = {"ID", "点名", "值", "单位", "描述"};
    const int widths[] = {45, 155, 80, 85, 165};
    // Stops the test on a wrong count, because the loop below reads five headers and five widths
    // by column number.
    ASSERT_EQ(list->model()->columnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(),
                  QString::fromUtf8(headers[column]));
        EXPECT_EQ(list->columnWidth(column), widths[column]);
    }
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);

    // One record is enough to make index(0, 0) valid, and the decoration can then be read from a
    // real row.
    deliver(*dialog, document(kSlave, u"<DataRecord id=\"0\"><Value>1</Value></DataRecord>"));
    const QPixmap picture = list->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>();
    // QPixmap has no equality operator, so both pictures are compared as images. The row must
    // carry the fourth picture, index 3, in its ID column, while the name column has none.
    EXPECT_EQ(picture.toImage(), resultListImages()[3].toImage());
    EXPECT_FALSE(list->model()->index(0, 1).data(Qt::DecorationRole).isValid());
}

// Sends all cases in a single document, so the order of the rows is checked together with the
// splitting of each unit text.
TEST_F(ResultListTest, RecordsBecomeRowsByTheUnitRule) {
    struct Case {
        std::u16string record;
        QStringList row;  // ID, name, value, unit, function
    };
    // "Energy (kWh)" splits at the parenthesis: "Energy" loses its trailing space and becomes the
    // name, "kWh" loses its closing parenthesis and becomes the unit. "Power (W))" loses both
    // closing ones. With nothing before the parenthesis, as in "(dimensionless)", the whole text
    // stays the name and the unit is empty. A missing element leaves its cell empty, but the
    // record still gets a row.
    const Case cases[] = {
        {u"<DataRecord id=\"1\"><Function>Instantaneous value</Function><Unit>Energy (kWh)</Unit>"
         u"<Value>1234</Value></DataRecord>",
         {"1", "Energy", "1234", "kWh", "Instantaneous value"}},
        {u"<DataRecord id=\"2\"><Unit>Time Point (time &amp; date)</Unit></DataRecord>",
         {"2", "Time Point", "", "time & date", ""}},
        // Several "(": the first piece is the name, the last the unit.
        {u"<DataRecord id=\"3\"><Unit>Volume (1e-2 m^3) (x (y</Unit></DataRecord>",
         {"3", "Volume", "", "y", ""}},
        {u"<DataRecord id=\"4\"><Unit>Power (W))</Unit></DataRecord>", {"4", "Power", "", "W", ""}},
        {u"<DataRecord id=\"5\"><Unit>Fabrication number</Unit></DataRecord>",
         {"5", "Fabrication number", "", "", ""}},
        {u"<DataRecord id=\"6\"><Unit>(dimensionless)</Unit></DataRecord>",
         {"6", "(dimensionless)", "", "", ""}},
        {u"<DataRecord id=\"7\"><Function>Manufacturer specific</Function><Value>0A0B</Value>"
         u"</DataRecord>",
         {"7", "", "0A0B", "", "Manufacturer specific"}},
        {u"<DataRecord id=\"8\"></DataRecord>", {"8", "", "", "", ""}},
        {u"<DataRecord id=\"9\"/>", {"9", "", "", "", ""}},
        // Names differing in case are other elements.
        {u"<DataRecord id=\"10\"><unit>Energy (Wh)</unit><VALUE>5</VALUE></DataRecord>",
         {"10", "", "", "", ""}},
    };
    std::u16string records;
    std::vector<QStringList> expected;
    // Records and expected rows come from the same table in the same order, so row n of the list
    // belongs to case n.
    for (const Case& c : cases) {
        records += c.record;
        expected.push_back(c.row);
    }
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    deliver(*dialog, document(kSlave, records));
    const std::vector<QStringList> rows = shownRows(*dialog);
    // The sizes must agree before the loop, which indexes both vectors with the same number.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t row = 0; row < rows.size(); ++row) EXPECT_EQ(rows[row], expected[row]) << row;
    EXPECT_EQ(identificationFields(*dialog), QStringList({"06479587", "ABC", "7", "Heat"}));
}

TEST_F(ResultListTest, NewDocumentReplacesRowsButKeepsFieldsItDoesNotCarry) {
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    // The starting point for the rest of the test: three rows and all four fields filled from
    // kSlave.
    deliver(*dialog, document(kSlave,
                              u"<DataRecord id=\"0\"/><DataRecord id=\"1\"/>"
                              u"<DataRecord id=\"2\"/>"));
    ASSERT_EQ(shownRows(*dialog).size(), 3u);

    // This document carries a version and nothing else of the identification, so "7" becomes "8"
    // while number, manufacturer and medium stay from the first one. The rows are replaced, three
    // by one, not appended.
    deliver(*dialog, document(u"<SlaveInformation><Version>8</Version></SlaveInformation>",
                              u"<DataRecord id=\"5\"/>"));
    ASSERT_EQ(shownRows(*dialog).size(), 1u);
    EXPECT_EQ(shownRows(*dialog)[0][0], "5");
    EXPECT_EQ(identificationFields(*dialog), QStringList({"06479587", "ABC", "8", "Heat"}));

    // No SlaveInformation: the identification stays beside the new rows.
    deliver(*dialog, document(u"", u"<DataRecord id=\"6\"/><DataRecord id=\"7\"/>"));
    EXPECT_EQ(shownRows(*dialog).size(), 2u);
    EXPECT_EQ(identificationFields(*dialog), QStringList({"06479587", "ABC", "8", "Heat"}));

    // Not a reading at all, or an application error: no rows, fields unchanged.
    for (const std::u16string& text :
         {std::u16string(u"garbage <"), std::u16string(u"<Other><DataRecord id=\"1\"/></Other>"),
          document(u"<SlaveInformation><Error>x</Error></SlaveInformation>", u"")}) {
        // The first text has to clear the two rows left from above. The fields must survive all
        // three, so they still show values that came from two different documents.
        deliver(*dialog, text);
        EXPECT_TRUE(shownRows(*dialog).empty());
        EXPECT_EQ(identificationFields(*dialog), QStringList({"06479587", "ABC", "8", "Heat"}));
    }
}

TEST_F(ResultListTest, ReadingShownIsTheOnePostedEvenWhenTheTextChangedSince) {
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    // Posted without `deliver`, which would handle the message at once. Here it stays in the queue
    // until the explicit call below.
    dialog->post(scan::SCAN_XML_READY,
                 readingResult(document(kSlave, u"<DataRecord id=\"1\"/><DataRecord id=\"2\"/>")));
    // A stopped worker's message still waits while the next worker makes its own reading:
    // the reading travels with the message, so the next one cannot change it.
    QCoreApplication::sendPostedEvents(dialog.get());
    const std::vector<QStringList> rows = shownRows(*dialog);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "1");
    EXPECT_EQ(rows[1][0], "2");
}

// Lives outside the test because a Qt message handler is a plain function and cannot capture a
// local. Whoever installs the handler has to clear it first.
QStringList loggedXml;

// Keeps the text of the one category and drops every other message, so nothing else is printed
// while this handler is installed.
void recordXml(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (QString::fromUtf8(context.category) == "duvaro.scan.xml") loggedXml << message;
}

TEST_F(ResultListTest, XmlTextIsLoggedOnlyWhenItsCategoryIsEnabled) {
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    const std::u16string xml = document(kSlave, u"<DataRecord id=\"0\"/>");
    loggedXml.clear();
    // The handler and the filter rules belong to the whole process. Both are put back before the
    // last check, or later tests would log through `recordXml`.
    const QtMessageHandler previous = qInstallMessageHandler(recordXml);
    deliver(*dialog, xml);
    EXPECT_TRUE(loggedXml.isEmpty());
    // The same document is delivered once before and once after this rule. The final list must
    // hold exactly one entry, the unaltered text, which shows that the first delivery logged
    // nothing.
    QLoggingCategory::setFilterRules(QStringLiteral("duvaro.scan.xml.debug=true"));
    deliver(*dialog, xml);
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    EXPECT_EQ(loggedXml, QStringList{QString::fromStdU16String(xml)});
}

TEST_F(ResultListTest, LastRowIsScrolledIntoView) {
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    // The dialog is shown so that the view has a real layout; the rectangles compared at the end
    // depend on it.
    dialog->show();
    std::u16string records;
    for (int id = 0; id < 60; ++id) {
        records += u"<DataRecord id=\"" + QString::number(id).toStdU16String() + u"\"/>";
    }
    deliver(*dialog, document(kSlave, records));
    auto* list = static_cast<QTableView*>(dialog->dialogItem(1075));
    const QModelIndex last = list->model()->index(59, 0);
    // Both rectangles are in viewport coordinates. `contains` asks for the whole cell, so a last
    // row that is cut off at the lower edge fails too.
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(last)));
}

TEST_F(ResultListTest, TabLeavesTheListForTheNextControl) {
    // Qt's tables move from cell to cell on Tab; the template's list view hands it on.
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    dialog->show();
    // Keyboard focus exists only in an active window, so the checks of `focusWidget` need the
    // dialog activated first.
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    std::u16string records;
    for (int id = 0; id < 3; ++id)
        records += u"<DataRecord id=\"" + std::u16string(1, char16_t(u'0' + id)) + u"\"/>";
    deliver(*dialog, document(kSlave, records));
    auto* list = static_cast<QTableView*>(dialog->dialogItem(1075));
    list->setFocus();
    // Starts in column 0, so a Tab that walked the cells would show as a current column of 1.
    list->setCurrentIndex(list->model()->index(0, 0));
    ASSERT_EQ(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentIndex().column(), 0) << "Tab did not walk the row's cells";
    // The Tab above moved the focus away; the list needs it back before the arrow key is tried.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1) << "the arrows still move within the list";
}

TEST_F(ResultListTest, RowThePointerRestsOnBecomesSelected) {
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    dialog->show();
    deliver(*dialog, document(kSlave,
                              u"<DataRecord id=\"0\"/><DataRecord id=\"1\"/>"
                              u"<DataRecord id=\"2\"/>"));
    auto* list = static_cast<QTableView*>(dialog->dialogItem(1075));
    // Takes the name column's cell and gives its centre in viewport coordinates, which is why the
    // mouse moves go to the viewport and not to the list itself.
    auto cellCentre = [list](int row) {
        return list->visualRect(list->model()->index(row, 1)).center();
    };
    QTest::mouseMove(list->viewport(), cellCentre(0));     // the pointer comes in over row 0
    QTest::mouseMove(list->viewport(), cellCentre(2));     // and passes on to row 2
    EXPECT_FALSE(list->selectionModel()->hasSelection());  // only after a moment's rest
    // Runs the event loop until a row is selected and gives up after 3 seconds, so the test does
    // not depend on the exact length of the rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->selectionModel()->hasSelection(); }, 3000));
    // Exactly one row may be selected, and not row 0, which the pointer merely crossed.
    // `selectedRows` answers with column 0 indexes, although the pointer was over column 1.
    EXPECT_EQ(list->selectionModel()->selectedRows(), QModelIndexList{list->model()->index(2, 0)});
}

}  // namespace
}  // namespace app::testing
