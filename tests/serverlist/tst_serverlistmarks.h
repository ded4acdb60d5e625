#pragma once

// Check marks: protocol groups, bookmarks, the space key, and bookmarks across edits.

#include <QObject>

class TestServerListMarks final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void checkMarksAreStored();
    void spaceKey();
    void bookmarkSurvivesEdits();
};
