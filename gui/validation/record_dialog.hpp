#pragma once
// One record in a dialog: glyph and title, the description with its links,
// the data in the view of its kind, and "Save" for the data's report file.

#include <filesystem>

#include <QDialog>

#include "library/diagnostics/records.hpp"

class QPushButton;

namespace seqloom {

// Writes the data to a hidden file beside `path` and moves it into place only
// when complete; a failure leaves `path` as it was. IOError on failure.
void saveRecordData(const RecordData& data, const std::filesystem::path& path);

class RecordDialog : public QDialog {
    Q_OBJECT

public:
    RecordDialog(Record record, QWidget* parent);

    const Record& record() const { return record_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* okButton() const { return ok_; }
    QWidget* dataView() const { return view_; }

    // Asks for a path and saves the data there; closes as accepted once saved.
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Record record_;
    QPushButton* save_;
    QPushButton* ok_;
    QWidget* view_;
};

}  // namespace seqloom
