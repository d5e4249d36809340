// Dialog texts: the caption (control 0) and the text of each control. An input control that
// carries no text of its own (list, edit) holds the label shown beside it.
#include "ResourceTables.h"

namespace kvd::res {
namespace {

constexpr KvdDialogText kAbout[] = {
    {0, "About Q770-Velmora"},
    {1, "OK"}, // IDOK
    {1001, "Q770-Velmora Version V1.34"},
    {1002, "Service software for the KVD drive series"},
};

// Model selection for a new project.
constexpr KvdDialogText kModelSelect[] = {
    {0, "Model Select"},
    {1, "OK"},     // IDOK
    {2, "Cancel"}, // IDCANCEL
    {1001, "Frequency:"},
    {1002, "Model:"},
    {1003, ""}, // description of the selected model
};

// Connection: port, line settings, stations and the Ethernet module.
constexpr KvdDialogText kConnect[] = {
    {0, "通讯设置"},
    {1, "连接"}, // IDOK
    {2, "关闭"}, // IDCANCEL
    {1057, "端口:"},
    {1058, "4800"},
    {1059, "9600"},
    {1060, "19200"},
    {1061, "38400"},
    {1062, "7位"},
    {1063, "8位"},
    {1064, "偶"},
    {1065, "奇"},
    {1066, "无"},
    {1067, "1位"},
    {1068, "2位"},
    {1069, "断开"},
    {1070, "站号:"},
    {1071, "(单台或指定范围, 例如: 1,3,5-12)"}, // hint line under the station text
    {1093, "TCPIP:"},
    {1094, ""}, // IP settings: shows the chosen module, filled at run time
    {1095, "其他NX40"},
};

// Title, department and name of the parameter printout; each edit holds its label.
constexpr KvdDialogText kPrintTitle[] = {
    {0, "Print Title Set"},
    {1, "OK"},     // IDOK
    {2, "Cancel"}, // IDCANCEL
    {1142, "Title:"},
    {1143, "Name:"},
    {1144, "Department:"},
};

// Progress of the group transfers; the program fills the texts.
constexpr KvdDialogText kProgress[] = {
    {0, "Progress"},
    {1076, ""}, // caption line
    {1381, ""}, // progress bar
    {1382, ""}, // status line
};

// The station a transfer talks to: Read (172) and every other transfer (192).
constexpr KvdDialogText kRead[] = {
    {0, "Read"},
    {1, "OK"},     // IDOK
    {2, "Cancel"}, // IDCANCEL
    {1025, "Station Num:"},
};

constexpr KvdDialogText kStationSelect[] = {
    {0, "Station Select"},
    {1, "OK"},     // IDOK
    {2, "Cancel"}, // IDCANCEL
    {1074, "Station Num:"},
};

// Basic or advanced parameter set of the list and the project tree.
constexpr KvdDialogText kParameterSelect[] = {
    {0, "Parameter Select"},
    {1, "OK"},     // IDOK
    {2, "Cancel"}, // IDCANCEL
    {1059, "Advanced Parameters"},
    {1072, "Basic Parameters"},
};

// The control panel: run, stop, direction, jog and the frequency command of one station.
constexpr KvdDialogText kMonitorControl[] = {
    {0, "Monitor Control"},
    {2, "Cancel"}, // IDCANCEL
    {1075, "RUN"},
    {1076, "STOP"},
    {1077, "FWD"},
    {1078, "REV"},
    {1079, "Abnormal"},
    {1080, "Fault Reset"},
    {1081, ""}, // jog forward: the poll sets the text
    {1082, "Set"},
    {1089, "Graph"},
    {1177, "Frequency Setting:"},
    {1468, ""}, // jog reverse: the poll sets the text
    {1474, "Show Status"},
    {1477, "Station Num:"},
    {65535, "Control"}, // the group box, a static without an id of its own
};

// The status monitor; its two pages (145, 187) have only their station list.
constexpr KvdDialogText kMonitorStatus[] = {
    {0, "Monitor Status"},
    {2, "Cancel"}, // IDCANCEL
    {1076, "Stop"},
    {1080, "Start"},
    {1081, "Show Control"},
};

// The keypad. The keys are hidden: clicks on the picture reach them. The labels carry ids of
// their own (1190 up) so their texts come from here.
constexpr KvdDialogText kKeyPad[] = {
    {0, "KeyPad"},
    {1005, "RUN"},
    {1006, "UP"},
    {1007, "STOP/RESET"},
    {1008, "DOWN"},
    {1190, "Station Num:"},
    {1191, "Monitor"},
    {1192, "1:"}, // the monitor lines 1085-1088
    {1193, "2:"},
    {1194, "3:"},
    {1195, "4:"},
    {1196, "1:"}, // the monitor lists 1026-1029
    {1197, "2:"},
    {1198, "3:"},
    {1199, "4:"},
    {1200, "FREQ.SET"},
    {1201, "Hz"},
    {1202, "COMM. SEQ (00-02)"},
    {1203, "COMM. REF (00-05)"},
};

// The graph window and its two dialogs. Statics without an id of their own use 1200 and up.
constexpr KvdDialogText kGraph[] = {
    {0, "Graph"},
};

constexpr KvdDialogText kParameterSet[] = {
    {0, "Parameter Set"},
    {1, "OK"},     // IDOK
    {2, "Cancel"}, // IDCANCEL
    {1200, "Maximum"},
    {1201, "Minimum"},
    {1202, "Yellow Curve"},
    {1203, "Green Curve"},
    {1204, "Red Curve"},
    {1205, "Blue Curve"},
    {1206, "Station Num:"},
    {1207, "No Display"}, // first item of the channel lists
};

constexpr KvdDialogText kSetTime[] = {
    {0, "Set Time"},
    {1, "OK"},     // IDOK
    {2, "Cancel"}, // IDCANCEL
    {1200, "Time Interval:"},
    {1201, "(*1 Minute)"},
    {1202, "(*1 Second)"},
};

// Compare: which two value columns (188), and the result window (193).
constexpr KvdDialogText kCompareSelect[] = {
    {0, "参数比较选择"},
    {1, "确定"},            // IDOK
    {2, "取消"},            // IDCANCEL
    {1000, "比较内容选择"}, // group box
    {1072, "出厂值和编辑值比较"},
    {1059, "出厂值和读取值比较"},
    {1060, "编辑值和读取值比较"},
};

constexpr KvdDialogText kCompare[] = {
    {0, "比较"},
    {2, "关闭"}, // IDCANCEL
    {1090, ""},  // the list of differences
    {1096, "保存"},
    {1097, "打印"},
};

// The file format of parameter export and import.
constexpr KvdDialogText kExportFormat[] = {
    {0, "Export/Import Format"},
    {1, "OK"}, // IDOK
    {1072, "Excel Format"},
    {1059, "CSV Format"},
};

// The parameter password: set, input (to remove it) and change; the edits hold their labels.
constexpr KvdDialogText kPasswordSet[] = {
    {0, "Password Set"},
    {1, "OK"},     // IDOK
    {2, "Cancel"}, // IDCANCEL
    {1485, "Password:"},
    {1486, "Repeat:"},
};

constexpr KvdDialogText kPasswordInput[] = {
    {0, "Password Input"},
    {1, "OK"},     // IDOK
    {2, "Cancel"}, // IDCANCEL
    {1487, "Password:"},
};

constexpr KvdDialogText kChangePassword[] = {
    {0, "Change Password"},
    {1, "OK"},     // IDOK
    {2, "Cancel"}, // IDCANCEL
    {1488, "Old:"},
    {1489, "New:"},
    {1490, "Repeat:"},
    {1491, "Modify"}, // group box around the three edits
};

// An address for a module that the search did not list, by its MAC.
constexpr KvdDialogText kAssignIp[] = {
    {0, "分配 IP"},
    {1, "OK"},     // IDOK
    {2, "Cancel"}, // IDCANCEL
    {1221, "IP:"},
    {1318, "MAC:"},
    {1319, "(e.g. 00-20-4a-14-01-18)"}, // hint beside the MAC text
};

// Address and name of a listed module.
constexpr KvdDialogText kModuleIp[] = {
    {0, "设置 IP"},
    {1, "OK"},     // IDOK
    {2, "Cancel"}, // IDCANCEL
    {1221, "IP:"},
    {1223, "设备名称:"},
};

constexpr DialogResource kDialogs[] = {
    {100, kAbout},
    {102, kGraph},
    {131, kModelSelect},
    {138, kConnect},
    {146, kKeyPad},
    {161, kPrintTitle},
    {167, kProgress},
    {171, kMonitorControl},
    {172, kRead},
    {188, kCompareSelect},
    {189, kMonitorStatus},
    {192, kStationSelect},
    {193, kCompare},
    {199, kParameterSelect},
    {259, kPasswordSet},
    {261, kParameterSet},
    {263, kPasswordInput},
    {279, kChangePassword},
    {282, kAssignIp},
    {302, kSetTime},
    {5779, kExportFormat},
    {5780, kModuleIp},
};

} // namespace

std::span<const DialogResource> dialogResources() {
    return kDialogs;
}

} // namespace kvd::res
