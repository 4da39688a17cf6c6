#include "app/WindowDescription.h"

#include <QBoxLayout>
#include <QFile>
#include <QMainWindow>
#include <QUiLoader>

#include "app/DetailsView.h"

namespace obrelle {

namespace {

// Knows the details pane, a rich-text view of ours.
class WindowDescriptionLoader final : public QUiLoader {
 public:
  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    if (className == QLatin1String("DetailsView")) {
      auto* view = new DetailsView(parent);
      view->setObjectName(name);
      return view;
    }
    return QUiLoader::createWidget(className, parent, name);
  }
};

}  // namespace

QWidget* loadDescription(const char* name, QWidget* parent) {
  QFile description(QStringLiteral(":/obrelle/%1.ui").arg(QLatin1String(name)));
  if (!description.open(QIODevice::ReadOnly))
    throw InternalInconsistency(std::string("the description ") + name + " is missing");
  WindowDescriptionLoader loader;
  QWidget* loaded = loader.load(&description, parent);
  if (loaded == nullptr)
    throw InternalInconsistency(std::string("the description ") + name +
                                " cannot be read: " + loader.errorString().toStdString());
  return loaded;
}

std::unique_ptr<QMainWindow> loadMainWindow() {
  return std::unique_ptr<QMainWindow>(loadDescription<QMainWindow>("MainWindow", nullptr));
}

void fillPane(QWidget& pane, QWidget& part) {
  pane.setSizePolicy(part.sizePolicy());
  auto* layout = new QVBoxLayout(&pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&part);
}

}  // namespace obrelle
