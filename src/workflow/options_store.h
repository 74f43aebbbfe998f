#pragma once
// The per-user options of the Settings dialog and the wizard, kept in the user's
// registry under "Software\Oblivo" (FormVersion) and "Software\Oblivo\Options".
// QtCore only: the engine and the command-line tool read the same values.
#include <QString>
#include <QVariant>
#include <optional>

namespace oblivo {

// Value names: control name, "_", stored property.
namespace option_names {
inline constexpr char skipConfirmationCheck[] = "cConfirmation_Checked";
inline constexpr char skipPatternCheck[] = "cErasingPattern_Checked";
inline constexpr char skipFileSystemCheck[] = "cFileSystem_Checked";
inline constexpr char ThreadPriority[] = "ThreadPriority_ItemIndex";
inline constexpr char volumeLabelEdit[] = "eVolumeLabel_Text";
inline constexpr char FileSystem[] = "FileSystem_ItemIndex";
inline constexpr char quickFormatCheck[] = "OptQuickFmt_Checked";
inline constexpr char methodBox[] = "cmbAlg_ItemIndex";
inline constexpr char verifyCheck[] = "cVerify_Checked";
} // namespace option_names

inline constexpr int kDefaultThreadPriority = 3; // "Normal"
inline constexpr int kThreadPriorityCount = 6;

// Reading rules of stored values. Each returns nothing when the value is missing or
// cannot be read as its type (the control then keeps its value).
// A tick: "TRUE"/"YES"/"Y" or "FALSE"/"NO"/"N" (letters a-z in any case, no trimming),
// otherwise an integer, non-zero meaning ticked.
std::optional<bool> readCheckedValue(const QVariant &value);
// An item index: a 32-bit number or a text holding a decimal number.
std::optional<int> readItemIndexValue(const QVariant &value);
// A text: only a text value.
std::optional<QString> readTextValue(const QVariant &value);
// What a radio group makes of a stored index: above the last item the last item,
// below -1 none (-1).
int clampItemIndex(int index, int itemCount);

// One dialog's binding to the stored options, with the two flags that decide when a
// store writes the values and when closing must store.
class OptionsStore {
public:
    OptionsStore() = default;

    // True when "FormVersion" (0 when missing) allows loading, i.e. is 0 or greater.
    // Sets the loaded flag and clears stored-since-load; the caller then reads values.
    bool beginLoad();
    std::optional<bool> readChecked(const char *name) const;
    std::optional<int> readItemIndex(const char *name) const;
    std::optional<QString> readText(const char *name) const;

    // A store: "FormVersion" = 0 always; the values only when loaded() (the caller checks
    // and writes them in order); commit() writes it all out. On failure commit() returns
    // false and failureText() is "Unable to create key '<key path>'".
    class Writer {
    public:
        void writeChecked(const char *name, bool checked);
        void writeItemIndex(const char *name, int index);
        void writeText(const char *name, const QString &text);
        bool commit();
        QString failureText() const { return m_failure; }

    private:
        friend class OptionsStore;
        explicit Writer(OptionsStore &store);
        OptionsStore &m_store;
        QList<std::pair<QString, QVariant>> m_values;
        QString m_failure;
    };
    Writer beginStore() { return Writer(*this); }

    bool loaded() const { return m_loaded; }
    bool storedSinceLoad() const { return m_storedSinceLoad; }

    // Registry key paths as the user sees them.
    static QString applicationKey();  // Software\Oblivo
    static QString optionsKey();      // Software\Oblivo\Options

private:
    bool m_loaded = false;
    bool m_storedSinceLoad = false;
};

// The stored choices the engine and the command-line tool need, with the dialogs'
// defaults when nothing (or nothing readable) is stored.
int storedEraseMethod();     // 0..6
int storedThreadPriority();  // 0..5

} // namespace oblivo
