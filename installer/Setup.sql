-- The template package "Setup.dat": the installer's tables with the rows every package
-- needs. The installer completes a copy of it from Setup.inf and the application's files.
-- An empty text stands for "no value" in these tables, so nullable columns hold NULL.

CREATE TABLE `Property` (
    `Property` TEXT NOT NULL PRIMARY KEY,
    `Value` TEXT NOT NULL
);
CREATE TABLE `Directory` (
    `Directory` TEXT NOT NULL PRIMARY KEY,
    `Directory_Parent` TEXT,
    `DefaultDir` TEXT NOT NULL
);
CREATE TABLE `Feature` (
    `Feature` TEXT NOT NULL PRIMARY KEY,
    `Feature_Parent` TEXT,
    `Title` TEXT,
    `Description` TEXT,
    `Display` INTEGER,
    `Level` INTEGER NOT NULL,
    `Directory_` TEXT,
    `Attributes` INTEGER NOT NULL
);
CREATE TABLE `Component` (
    `Component` TEXT NOT NULL PRIMARY KEY,
    `ComponentId` TEXT,
    `Directory_` TEXT NOT NULL,
    `Attributes` INTEGER NOT NULL,
    `Condition` TEXT,
    `KeyPath` TEXT
);
CREATE TABLE `File` (
    `File` TEXT NOT NULL PRIMARY KEY,
    `Component_` TEXT NOT NULL,
    `FileName` TEXT NOT NULL,
    `FileSize` INTEGER NOT NULL,
    `Version` TEXT,
    `Language` TEXT,
    `Attributes` INTEGER,
    `Sequence` INTEGER NOT NULL
);
CREATE TABLE `FeatureComponents` (
    `Feature_` TEXT NOT NULL,
    `Component_` TEXT NOT NULL,
    PRIMARY KEY (`Feature_`, `Component_`)
);
CREATE TABLE `Media` (
    `DiskId` INTEGER NOT NULL PRIMARY KEY,
    `LastSequence` INTEGER NOT NULL,
    `DiskPrompt` TEXT,
    `Cabinet` TEXT,
    `VolumeLabel` TEXT,
    `Source` TEXT
);
CREATE TABLE `Upgrade` (
    `UpgradeCode` TEXT NOT NULL,
    `VersionMin` TEXT,
    `VersionMax` TEXT,
    `Language` TEXT,
    `Attributes` INTEGER NOT NULL,
    `Remove` TEXT,
    `ActionProperty` TEXT NOT NULL,
    PRIMARY KEY (`UpgradeCode`, `VersionMin`, `VersionMax`, `Language`, `Attributes`)
);
CREATE TABLE `Shortcut` (
    `Shortcut` TEXT NOT NULL PRIMARY KEY,
    `Directory_` TEXT NOT NULL,
    `Name` TEXT NOT NULL,
    `Component_` TEXT NOT NULL,
    `Target` TEXT NOT NULL,
    `Arguments` TEXT,
    `Description` TEXT,
    `Hotkey` INTEGER,
    `Icon_` TEXT,
    `IconIndex` INTEGER,
    `ShowCmd` INTEGER,
    `WkDir` TEXT
);
CREATE TABLE `Icon` (
    `Name` TEXT NOT NULL PRIMARY KEY,
    `Data` BLOB NOT NULL
);
CREATE TABLE `Registry` (
    `Registry` TEXT NOT NULL PRIMARY KEY,
    `Root` INTEGER NOT NULL,
    `Key` TEXT NOT NULL,
    `Name` TEXT,
    `Value` TEXT,
    `Component_` TEXT NOT NULL
);
CREATE TABLE `IniFile` (
    `IniFile` TEXT NOT NULL PRIMARY KEY,
    `FileName` TEXT NOT NULL,
    `DirProperty` TEXT,
    `Section` TEXT NOT NULL,
    `Key` TEXT NOT NULL,
    `Value` TEXT,
    `Action` INTEGER NOT NULL,
    `Component_` TEXT NOT NULL
);
CREATE TABLE `CreateFolder` (
    `Directory_` TEXT NOT NULL,
    `Component_` TEXT NOT NULL,
    PRIMARY KEY (`Directory_`, `Component_`)
);
CREATE TABLE `CustomAction` (
    `Action` TEXT NOT NULL PRIMARY KEY,
    `Type` INTEGER NOT NULL,
    `Source` TEXT,
    `Target` TEXT
);
CREATE TABLE `InstallExecuteSequence` (
    `Action` TEXT NOT NULL PRIMARY KEY,
    `Condition` TEXT,
    `Sequence` INTEGER
);
CREATE TABLE `AdminExecuteSequence` (
    `Action` TEXT NOT NULL PRIMARY KEY,
    `Condition` TEXT,
    `Sequence` INTEGER
);
-- The package's summary information: property id and value.
CREATE TABLE `_SummaryInformation` (
    `PropertyId` INTEGER NOT NULL PRIMARY KEY,
    `Value` TEXT
);

INSERT INTO `Property` VALUES
    ('ProductName', 'Product'),
    ('ProductVersion', '1.0.0'),
    ('ProductCode', '{00000000-0000-0000-0000-000000000000}'),
    ('UpgradeCode', '{00000000-0000-0000-0000-000000000000}'),
    ('ARPCONTACT', 'Manufacturer'),
    ('ProductLanguage', '1033'),
    ('Manufacturer', 'Manufacturer'),
    ('ALLUSERS', '1'),
    ('SecureCustomProperties', 'UPGRADEFOUND;NEWPRODUCTFOUND');

INSERT INTO `Directory` VALUES
    ('TARGETDIR', NULL, 'SourceDir'),
    ('ProgramFilesFolder', 'TARGETDIR', '.'),
    ('ProgramMenuFolder', 'TARGETDIR', '.'),
    ('DesktopFolder', 'TARGETDIR', '.'),
    ('SystemFolder', 'TARGETDIR', '.'),
    ('WindowsFolder', 'TARGETDIR', '.'),
    ('MyProgramMenuFolder', 'ProgramMenuFolder', 'Programs');

INSERT INTO `Feature` VALUES
    ('AlwaysInstall', NULL, 'Application', NULL, 0, 1, 'TARGETDIR', 16);

INSERT INTO `Component` VALUES
    ('DEF_COMPONENT', '{5C2E9A41-7B3D-4F86-A0D2-19E84C6B3F70}', 'TARGETDIR', 0, NULL, NULL);
INSERT INTO `FeatureComponents` VALUES ('AlwaysInstall', 'DEF_COMPONENT');

INSERT INTO `Media` VALUES (1, 0, NULL, NULL, NULL, NULL);

-- Type 51: sets TARGETDIR from a formatted text, before the folders are resolved.
INSERT INTO `CustomAction` VALUES
    ('DIRCA_TARGETDIR', 51, 'TARGETDIR', '[ProgramFilesFolder][Manufacturer]\[ProductName]');

INSERT INTO `InstallExecuteSequence` VALUES
    ('LaunchConditions', NULL, 100),
    ('FindRelatedProducts', NULL, 200),
    ('DIRCA_TARGETDIR', 'TARGETDIR=""', 750),
    ('CostInitialize', NULL, 800),
    ('FileCost', NULL, 900),
    ('CostFinalize', NULL, 1000),
    ('InstallValidate', NULL, 1400),
    ('InstallInitialize', NULL, 1500),
    ('RemoveExistingProducts', NULL, 1525),
    ('ProcessComponents', NULL, 1600),
    ('UnpublishFeatures', NULL, 1800),
    ('RemoveRegistryValues', NULL, 2600),
    ('RemoveShortcuts', NULL, 3200),
    ('RemoveIniValues', NULL, 3300),
    ('RemoveFiles', NULL, 3500),
    ('RemoveFolders', NULL, 3600),
    ('CreateFolders', NULL, 3700),
    ('InstallFiles', NULL, 4000),
    ('CreateShortcuts', NULL, 4500),
    ('WriteRegistryValues', NULL, 5000),
    ('WriteIniValues', NULL, 5100),
    ('RegisterProduct', NULL, 6100),
    ('PublishFeatures', NULL, 6300),
    ('PublishProduct', NULL, 6400),
    ('InstallFinalize', NULL, 6600);

INSERT INTO `AdminExecuteSequence` VALUES
    ('DIRCA_TARGETDIR', 'TARGETDIR=""', 750),
    ('CostInitialize', NULL, 800),
    ('FileCost', NULL, 900),
    ('CostFinalize', NULL, 1000),
    ('InstallValidate', NULL, 1400),
    ('InstallInitialize', NULL, 1500),
    ('InstallFiles', NULL, 4000),
    ('InstallFinalize', NULL, 6600);

-- 2 title, 3 subject, 4 author, 7 platform;languages, 9 package code, 14 schema,
-- 15 source type (0: long names, not compressed), 18 creating application.
INSERT INTO `_SummaryInformation` VALUES
    (2, 'Installation Database'),
    (3, 'Product'),
    (4, 'Manufacturer'),
    (7, 'x64;1033'),
    (9, '{00000000-0000-0000-0000-000000000000}'),
    (14, '200'),
    (15, '0'),
    (18, 'setup');
