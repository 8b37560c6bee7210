#include "common/configzhong.h"

#include "common/commonsk.h"
#include "core/settingsstore.h"

#include <QDebug>
#include <QFileInfo>

#include "core/processexit.h"

ConfigZhong::ConfigZhong(QObject *parent)
    : QObject(parent)
{
    if (QFileInfo::exists(settingsFilePath()))
        return;
    qDebug() << "配置文件不存在";
    CommonSk::instance()->showPrompt(kPromptTitle,
        QStringLiteral("<font color=red size=4><B>程序文件缺少，请重新安装程序或者联系</BR>客服QQ:")
            + builtInSupportContact() + QStringLiteral("解决</B></font>"),
        nullptr);
    exitAtOnce(-1);
}

void ConfigZhong::loadConfig()
{
    appSettings() = loadSettingsFile(settingsFilePath());
}
