#pragma once

#include <QDialog>
#include <functional>

class QAbstractItemModel;
class QButtonGroup;
class QCheckBox;
class QSpinBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
struct Settings;
class DelimiterTyping;

// The settings dialog: fills its controls from the settings when created, keeps the controls'
// enabled states in line with the proxy mode, and on OK copies every control back, unvalidated.
class TfrmSettings final : public QDialog
{
    Q_OBJECT

public:
    // The export columns are the horizontal header captions of resultList, in column order.
    TfrmSettings(
        Settings &settings, const QAbstractItemModel &resultList, QWidget *parent = nullptr);
    ~TfrmSettings() override;

    // The page about protecting one's IP address, and how it is opened.
    QString ProtectIPURL;
    std::function<bool(const QString &)> openURL;

    // The captions of the checked columns, in list order, joined by ",".
    QString CountExportFields() const;

    QTabWidget *pgcSettings = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QRadioButton *rbtNoProxy = nullptr;
    QRadioButton *rbtProxy = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *edtHost = nullptr;
    QLabel *lblPort = nullptr;
    QLineEdit *edtPort = nullptr;
    QCheckBox *chkAuthentification = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *edtUsername = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *edtPassword = nullptr;
    QRadioButton *rbtRandom = nullptr;
    QPlainTextEdit *memRandomProxies = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *speRandom = nullptr;
    QLabel *Label5 = nullptr;
    QPushButton *btnFreeProxies = nullptr;
    QLabel *Label6 = nullptr;
    QListWidget *chlColumns = nullptr;
    QCheckBox *chkExtractEmails = nullptr;
    QCheckBox *chkThoroughSearch = nullptr;
    QCheckBox *chkCheckMail = nullptr;
    QLabel *lblSitesAtOnce = nullptr;
    QSpinBox *speSitesAtOnce = nullptr;
    QCheckBox *chkRunScripts = nullptr;
    QCheckBox *chkGuardFormulas = nullptr;
    QCheckBox *chkKeepJournal = nullptr;
    QCheckBox *chkSkipKnown = nullptr;
    QCheckBox *chkRememberSearch = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *lblDelimiterHeader = nullptr;
    QLabel *lblDelimiter = nullptr;
    QLineEdit *edtDelimiter = nullptr;
    QLabel *lblPlaceSource = nullptr;
    QComboBox *cmbPlaceSource = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    void rbtNoProxyClick();
    void rbtProxyClick();
    void rbtRandomClick();
    void chkAuthentificationClick();
    void btnOkClick();
    void btnCancelClick();
    void btnFreeProxiesClick();

private:
    void buildConnectionsPage();
    void buildDataPage();
    void FormCreate(const QAbstractItemModel &resultList);
    void applyEnableRules();
    // What depends on the extraction of addresses from web sites.
    void applyHarvestRules();
    // "Use this proxy" needs a host before the dialog can be confirmed.
    bool hostMissing() const;
    void applyHostRule();
    void setCredentialsEnabled(bool enabled);

    Settings &m_settings;
    QButtonGroup *m_modes = nullptr;
    DelimiterTyping *m_delimiterTyping = nullptr;
};
