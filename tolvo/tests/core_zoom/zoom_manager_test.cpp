#include "core/zoom/zoom_manager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/preferences_store.h"

namespace tolvo {
namespace {

// Counts the writes, so a step that changes nothing can be seen to write nothing.
class CountingPreferences : public InMemoryPreferencesStore {
public:
    int doubleWrites = 0;
    void setDouble(const std::string& key, double value) override {
        ++doubleWrites;
        InMemoryPreferencesStore::setDouble(key, value);
    }
};

class Zoom : public ::testing::Test {
protected:
    CountingPreferences prefs;
    ZoomManager zoom{prefs};
    int notices = 0;

    void SetUp() override {
        QObject::connect(&zoom, &ZoomManager::changed, [this] { ++notices; });
    }
    double stored() const { return *prefs.getDouble(ZoomManager::kPreferenceKey); }
};

TEST_F(Zoom, StepsUpToTwoOnExactOneDecimalValuesAndStopThere) {
    zoom.zoomIn();
    EXPECT_EQ(zoom.zoomLevel(), 1.1) << "not 1.1000000000000001";
    for (int i = 0; i < 9; ++i) zoom.zoomIn();
    EXPECT_EQ(zoom.zoomLevel(), 2.0);
    EXPECT_EQ(stored(), 2.0);
    EXPECT_EQ(notices, 10);
    zoom.zoomIn();
    EXPECT_EQ(notices, 10) << "an eleventh step changes nothing";
    EXPECT_EQ(prefs.doubleWrites, 10);
}

TEST_F(Zoom, StepsDownToAHalfAndResetReturnsToOne) {
    for (int i = 0; i < 5; ++i) zoom.zoomOut();
    EXPECT_EQ(zoom.zoomLevel(), 0.5);
    zoom.zoomOut();
    EXPECT_EQ(prefs.doubleWrites, 5);
    zoom.resetZoom();
    EXPECT_EQ(zoom.zoomLevel(), 1.0);
    EXPECT_EQ(stored(), 1.0);
    zoom.resetZoom();
    EXPECT_EQ(prefs.doubleWrites, 6) << "reset at 1.0 writes nothing";
    EXPECT_EQ(notices, 6);
}

TEST_F(Zoom, StoredLevelIsClampedButKeepsItsDecimalsUntilTheNextStep) {
    struct Case {
        double stored, loaded, afterIn, afterOut;
    };
    for (const auto& c : {Case{3.7, 2.0, 2.0, 1.9}, Case{0.73, 0.73, 0.8, 0.6}, Case{0.1, 0.5, 0.6, 0.5}}) {
        CountingPreferences p;
        p.setDouble(ZoomManager::kPreferenceKey, c.stored);
        ZoomManager a(p), b(p);
        a.initialize();
        EXPECT_EQ(a.zoomLevel(), c.loaded) << c.stored;
        a.zoomIn();
        EXPECT_EQ(a.zoomLevel(), c.afterIn) << c.stored;
        p.setDouble(ZoomManager::kPreferenceKey, c.stored);
        b.initialize();
        b.zoomOut();
        EXPECT_EQ(b.zoomLevel(), c.afterOut) << c.stored;
    }
}

TEST_F(Zoom, InitialisingAnnouncesEvenWithoutAStoredLevelAndIgnoresABrokenOne) {
    zoom.initialize();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(zoom.zoomLevel(), 1.0);
    prefs.setDouble(ZoomManager::kPreferenceKey, std::nan(""));
    zoom.initialize();
    EXPECT_EQ(zoom.zoomLevel(), 1.0);
    prefs.setString(ZoomManager::kPreferenceKey, "1.5");  // another kind of value reads as none
    zoom.initialize();
    EXPECT_EQ(zoom.zoomLevel(), 1.0);
}

}  // namespace
}  // namespace tolvo
