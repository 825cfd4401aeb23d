object ButtonsProbeForm: TButtonsProbeForm
  Left = 40
  Top = 40
  Caption = 'buttons from a form file'
  ClientHeight = 120
  ClientWidth = 300
  object OkButton: TQzButton
    Left = 210
    Top = 86
    Width = 75
    Height = 25
    Anchors = [akRight, akBottom]
    Caption = 'OK'
    Default = True
    ModalResult = 1
    TabOrder = 0
    Transparent = True
    DoubleBuffered = True
    OnClick = OkButtonClick
  end
  object TabButton: TQzButton
    Left = 10
    Top = 86
    Width = 90
    Height = 25
    Caption = 'Media'
    SkinName = 'BtnDeviceUp'
    VerticalAlignment = taAlignBottom
    TabOrder = 1
  end
  object NextButton: TQzSkinButton
    Left = 10
    Top = 10
    Width = 80
    Height = 30
    SkinName = 'btnNext'
    Caption = 'Next'
    Font.Color = clWhite
    Font.Name = 'Tahoma'
    Alignment = taRightJustify
    VerticalAlignment = taAlignBottom
    Margin = 2
    GroupIndex = 3
    Exclusive = True
    OnClick = OkButtonClick
  end
end
