object ConvertPresetForm: TConvertPresetForm
  Left = 0
  Top = 0
  BorderStyle = bsSingle
  BorderIcons = [biSystemMenu, biMinimize]
  Caption = 'Export'
  ClientHeight = 420
  ClientWidth = 560
  Position = poScreenCenter
  SkinName = 'ConvertSkinForm'
  ShowAnimate = False
  FormShape.ShapeType = fstAuto
  FullSkin = True
  KeepingSize = kstClient
  OnCreate = SkinFormCreate
  OnShow = SkinFormShow
  OnCloseQuery = SkinFormCloseQuery
  OnClose = SkinFormClose
  OnDestroy = SkinFormDestroy
  object BtnDeviceUp: TQzSkinButton
    Left = 16
    Top = 12
    Width = 168
    Height = 24
    Caption = 'Device'
    SkinName = 'BtnDeviceUp'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    OnClick = actSettingDeviceExecute
  end
  object BtnDeviceDown: TQzSkinButton
    Left = 16
    Top = 12
    Width = 168
    Height = 24
    Caption = 'Device'
    SkinName = 'BtnDeviceDown'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
  end
  object BtnVideoUp: TQzSkinButton
    Left = 196
    Top = 12
    Width = 168
    Height = 24
    Caption = 'File Format'
    SkinName = 'BtnVideoUp'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    OnClick = actSettingVideoExecute
  end
  object BtnVideoDown: TQzSkinButton
    Left = 196
    Top = 12
    Width = 168
    Height = 24
    Caption = 'File Format'
    SkinName = 'BtnVideoDown'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
  end
  object BtnYoutubeUp: TQzSkinButton
    Left = 376
    Top = 12
    Width = 168
    Height = 24
    Caption = 'Video Site'
    SkinName = 'BtnYoutubeUp'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    OnClick = actSettingYoutubeExecute
  end
  object BtnYoutubeDown: TQzSkinButton
    Left = 376
    Top = 12
    Width = 168
    Height = 24
    Caption = 'Video Site'
    SkinName = 'BtnYoutubeDown'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
  end
  object pnlDevice: TQzPanel
    Left = 16
    Top = 50
    Width = 528
    Height = 112
    SkinName = 'pnlTransparent'
    TabOrder = 0
    object lblDeviceName: TQzLabel
      Left = 8
      Top = 10
      Width = 84
      Height = 16
      AutoSize = False
      Caption = 'Name:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object EdtDeviceName: TQzEdit
      Left = 96
      Top = 6
      Width = 352
      Height = 22
      TabOrder = 0
      OnChange = actNameChangedExecute
    end
    object lblDeviceProfile: TQzLabel
      Left = 8
      Top = 45
      Width = 84
      Height = 16
      AutoSize = False
      Caption = 'Format:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object peDeviceProfile: TOvProfileEdit
      Left = 96
      Top = 40
      Width = 352
      Height = 24
      SkinName = 'ComboBox'
      PopupDirection = wpdDown
      TabOrder = 1
      OnSelectItem = actProfileChangedExecute
      object ProfilePane2: TProfilePane
        ShowCategory = False
        CateIconWidth = 0
        ItemIconWidth = 76
        CateImagesSkin = 'ProfileMenuIcons'
        ItemImagesSkin = 'ProfileIcons'
        ViewStyle = vsLargeIcon
        ClassWidth = 0
      end
    end
    object lblDeviceOutput: TQzLabel
      Left = 8
      Top = 82
      Width = 84
      Height = 16
      AutoSize = False
      Caption = 'Output:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object beDeviceOutput: TQzButtonEdit
      Left = 96
      Top = 78
      Width = 352
      Height = 22
      TabOrder = 2
      SkinName = 'ButtonEdit'
      ButtonCaption = '...'
      OnButtonClick = beOutputButtonClick
    end
  end
  object pnlVideo: TQzPanel
    Left = 16
    Top = 50
    Width = 528
    Height = 112
    SkinName = 'pnlTransparent'
    TabOrder = 0
    object lblName: TQzLabel
      Left = 8
      Top = 10
      Width = 84
      Height = 16
      AutoSize = False
      Caption = 'Name:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object EdtName: TQzEdit
      Left = 96
      Top = 6
      Width = 352
      Height = 22
      TabOrder = 0
      OnChange = actNameChangedExecute
    end
    object lblProfile: TQzLabel
      Left = 8
      Top = 45
      Width = 84
      Height = 16
      AutoSize = False
      Caption = 'Format:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object peProfile: TOvProfileEdit
      Left = 96
      Top = 40
      Width = 352
      Height = 24
      SkinName = 'ComboBox'
      PopupDirection = wpdDown
      TabOrder = 1
      OnSelectItem = actProfileChangedExecute
      object ProfilePane1: TProfilePane
        ShowCategory = False
        CateIconWidth = 0
        ItemIconWidth = 76
        CateImagesSkin = 'ProfileMenuIcons'
        ItemImagesSkin = 'ProfileIcons'
        ViewStyle = vsLargeIcon
        ClassWidth = 0
      end
    end
    object lblOutput: TQzLabel
      Left = 8
      Top = 82
      Width = 84
      Height = 16
      AutoSize = False
      Caption = 'Output:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object beOutput: TQzButtonEdit
      Left = 96
      Top = 78
      Width = 352
      Height = 22
      TabOrder = 2
      SkinName = 'ButtonEdit'
      ButtonCaption = '...'
      OnButtonClick = beOutputButtonClick
    end
  end
  object pnlYoutube: TQzPanel
    Left = 16
    Top = 50
    Width = 528
    Height = 322
    SkinName = 'pnlTransparent'
    TabOrder = 2
    object lblAccount: TQzLabel
      Left = 8
      Top = 10
      Width = 96
      Height = 16
      AutoSize = False
      Caption = 'Account:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object cmbAccount: TQzComboBox
      Left = 110
      Top = 6
      Width = 250
      Height = 22
      Style = csDropDown
      TabOrder = 0
      OnChange = actAccountAndPassWordChangeExecute
    end
    object btnAddAccount: TQzSkinButton
      Left = 370
      Top = 5
      Width = 70
      Height = 24
      Caption = 'Add'
      SkinName = 'Button'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      OnClick = btnAddAccountClick
    end
    object btnDeleteAccount: TQzSkinButton
      Left = 448
      Top = 5
      Width = 70
      Height = 24
      Caption = 'Delete'
      SkinName = 'Button'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      OnClick = btnDeleteAccountClick
    end
    object lblPassword: TQzLabel
      Left = 8
      Top = 42
      Width = 96
      Height = 16
      AutoSize = False
      Caption = 'Password:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object edtPassword: TQzEdit
      Left = 110
      Top = 38
      Width = 250
      Height = 22
      TabOrder = 1
      OnChange = actAccountAndPassWordChangeExecute
    end
    object lblCategory: TQzLabel
      Left = 8
      Top = 74
      Width = 96
      Height = 16
      AutoSize = False
      Caption = 'Category:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object cmbCategory: TQzComboBox
      Left = 110
      Top = 70
      Width = 250
      Height = 22
      Style = csDropDownList
      TabOrder = 2
      OnChange = actAccountAndPassWordChangeExecute
    end
    object lblTitle: TQzLabel
      Left = 8
      Top = 106
      Width = 96
      Height = 16
      AutoSize = False
      Caption = 'Title:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object EdtTitle: TQzEdit
      Left = 110
      Top = 102
      Width = 408
      Height = 22
      TabOrder = 3
      OnChange = EdtTitleChange
    end
    object lblDescription: TQzLabel
      Left = 8
      Top = 138
      Width = 96
      Height = 16
      AutoSize = False
      Caption = 'Description:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object mmDescription: TQzMemo
      Left = 110
      Top = 134
      Width = 408
      Height = 96
      BorderStyle = bsNone
    Color = 2299664
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    ScrollBars = ssVertical
      TabOrder = 4
      OnChange = mmDescriptionChange
    end
    object lblTags: TQzLabel
      Left = 8
      Top = 244
      Width = 96
      Height = 16
      AutoSize = False
      Caption = 'Tags:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object edtTags: TQzEdit
      Left = 110
      Top = 240
      Width = 408
      Height = 22
      TabOrder = 5
      OnChange = edtTagsChange
    end
    object cbPrivate: TQzCheckBox
      Left = 110
      Top = 272
      Width = 300
      Height = 20
      Caption = 'Make this movie personal'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
      TabOrder = 6
    end
    object lblLogIn: TQzLabel
      Left = 110
      Top = 300
      Width = 300
      Height = 16
      AutoSize = False
      Caption = 'Signing in, please wait...'
      Font.Color = clYellow
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
  end
  object btnExpandFormat: TQzSkinButton
    Left = 16
    Top = 170
    Width = 20
    Height = 20
    Caption = '+'
    SkinName = 'btnExpandFormat'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    OnClick = actExpandExecute
  end
  object BtnShrinkFormat: TQzSkinButton
    Left = 16
    Top = 170
    Width = 20
    Height = 20
    Caption = '-'
    SkinName = 'BtnShrinkFormat'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    OnClick = actShrinkExecute
  end
  object lblSetting: TQzLabel
    Left = 44
    Top = 174
    Width = 200
    Height = 16
    AutoSize = False
    Caption = 'Advance Settings'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    Transparent = True
  end
  object pnlFormart: TQzPanel
    Left = 476
    Top = 72
    Width = 64
    Height = 64
    SkinName = 'pnlTransparent'
    TabOrder = 3
  end
  object gbVideo: TQzGroupBox
    Left = 16
    Top = 200
    Width = 260
    Height = 134
    Caption = 'Video'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    TabOrder = 4
    object lblReso: TQzLabel
      Left = 10
      Top = 24
      Width = 92
      Height = 16
      AutoSize = False
      Caption = 'Resolution:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object cboReso: TQzComboBox
      Left = 104
      Top = 20
      Width = 146
      Height = 22
      Style = csDropDownList
      TabOrder = 0
    end
    object lblVEnc: TQzLabel
      Left = 10
      Top = 52
      Width = 92
      Height = 16
      AutoSize = False
      Caption = 'Encoder:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object cboVEnc: TQzComboBox
      Left = 104
      Top = 48
      Width = 146
      Height = 22
      Style = csDropDownList
      TabOrder = 1
    end
    object lblVFRate: TQzLabel
      Left = 10
      Top = 80
      Width = 92
      Height = 16
      AutoSize = False
      Caption = 'Frame Rate:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object cboVFRate: TQzComboBox
      Left = 104
      Top = 76
      Width = 146
      Height = 22
      Style = csDropDownList
      TabOrder = 2
    end
    object lblVBRate: TQzLabel
      Left = 10
      Top = 108
      Width = 92
      Height = 16
      AutoSize = False
      Caption = 'Bit Rate:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object cboVBRate: TQzComboBox
      Left = 104
      Top = 104
      Width = 146
      Height = 22
      Style = csDropDownList
      TabOrder = 3
    end
  end
  object gbAudio: TQzGroupBox
    Left = 284
    Top = 200
    Width = 260
    Height = 134
    Caption = 'Audio'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    TabOrder = 4
    object lblSRate: TQzLabel
      Left = 10
      Top = 24
      Width = 92
      Height = 16
      AutoSize = False
      Caption = 'Sample Rate:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object cboSRate: TQzComboBox
      Left = 104
      Top = 20
      Width = 146
      Height = 22
      Style = csDropDownList
      TabOrder = 0
    end
    object lblAEnc: TQzLabel
      Left = 10
      Top = 52
      Width = 92
      Height = 16
      AutoSize = False
      Caption = 'Encoder:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object cboAEnc: TQzComboBox
      Left = 104
      Top = 48
      Width = 146
      Height = 22
      Style = csDropDownList
      TabOrder = 1
    end
    object lblChannel: TQzLabel
      Left = 10
      Top = 80
      Width = 92
      Height = 16
      AutoSize = False
      Caption = 'Channels:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object cboChannel: TQzComboBox
      Left = 104
      Top = 76
      Width = 146
      Height = 22
      Style = csDropDownList
      TabOrder = 2
    end
    object lblABRate: TQzLabel
      Left = 10
      Top = 108
      Width = 92
      Height = 16
      AutoSize = False
      Caption = 'Bit Rate:'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object cboABRate: TQzComboBox
      Left = 104
      Top = 104
      Width = 146
      Height = 22
      Style = csDropDownList
      TabOrder = 3
    end
  end
  object btnNext: TQzSkinButton
    Left = 444
    Top = 344
    Width = 100
    Height = 30
    Caption = 'Next'
    SkinName = 'btnNext'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    OnClick = btnNextClick
  end
end
