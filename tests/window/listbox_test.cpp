// The list box's view over its items: it sees every change, and learns of appended rows in one
// batch per turn of the event loop.
#include "FormFixture.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QSignalSpy>

#include <string>

namespace window_test {
namespace {

// Watches the Qt model behind a list box while items are added and cleared through the component.
// Additions wait until ProcessEvents runs the event loop, whereas Clear takes effect at once, so
// the tests differ mainly in where they place that call. Two spies count the signals, and a model
// tester aborts the run if the model breaks Qt's rules.
class ListBoxModel : public testing::Test {
protected:
    ListBoxModel()
        : model(*static_cast<QListView*>(ui::qt::WidgetOf(list))->model()),
          tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal),
          inserted(&model, &QAbstractItemModel::rowsInserted),
          resets(&model, &QAbstractItemModel::modelReset) {}

    // Numbering restarts at "0" with each call, so a row's text tells which call added it.
    void Add(int count) {
        for (int i = 0; i < count; ++i) {
            list.Items()->Add(std::to_string(i));
        }
    }

    // Members are built in this order: widgets need the application first, and the model belongs
    // to the list's view.
    ApplicationScope application;
    ui::TListBox list{nullptr};
    QAbstractItemModel& model;
    QAbstractItemModelTester tester;
    QSignalSpy inserted;
    QSignalSpy resets;
};

TEST_F(ListBoxModel, AppendsOfOneTurnArriveAsOneInsertion) {
    Add(1000);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(inserted.count(), 0);
    ProcessEvents();
    EXPECT_EQ(model.rowCount(), 1000);
    ASSERT_EQ(inserted.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last row, both inclusive; argument 0 is
    // the parent.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 999);

    Add(5);
    ProcessEvents();
    EXPECT_EQ(model.rowCount(), 1005);
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted[1][1].toInt(), 1000);
    EXPECT_EQ(inserted[1][2].toInt(), 1004);
    // Row 1004 is the fifth row of the second batch, hence "4".
    EXPECT_EQ(model.index(1004, 0).data().toString(), "4");
    EXPECT_EQ(model.index(0, 0).data(Qt::SizeHintRole).toSize().height(), 13);
}

TEST_F(ListBoxModel, ClearEmptiesTheViewAtOnce) {
    Add(10);
    ProcessEvents();
    list.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(resets.count(), 1);
    ProcessEvents();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ListBoxModel, ClearAndAppendInOneTurnShowOnlyTheNewRows) {
    Add(10);
    ProcessEvents();
    list.Clear();
    Add(3);
    ProcessEvents();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(2, 0).data().toString(), "2");
}

TEST_F(ListBoxModel, ClearBeforeTheBatchArrivesLeavesNothingBehind) {
    Add(10);
    list.Clear();
    ProcessEvents();
    EXPECT_EQ(model.rowCount(), 0);
    // The waiting batch must not announce rows that are already gone.
    EXPECT_EQ(inserted.count(), 0);
}

} // namespace
} // namespace window_test
