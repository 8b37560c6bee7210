/*
 * Looks for the settings file on construction, so a missing one leads to a prompt and exit before
 * loadConfig() can run.
 */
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
    CommonSk::instance()->showPrompt(kPromptTitle, missingFilePrompt(), nullptr);
    exitAtOnce(-1);
}

QString ConfigZhong::missingFilePrompt()
{
    return QStringLiteral("<font color=red size=4><B>程序文件缺少，请重新安装程序或者联系<br>客服QQ:")
        + builtInSupportContact() + QStringLiteral("解决</B></font>");
}

void ConfigZhong::loadConfig()
{
    // The loaded result is assigned over the shared settings as a whole, not merged.
    appSettings() = loadSettingsFile(settingsFilePath());
}
